#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

// The top of both pages that show a claimed ticket (the page after a claim and a message's ticket page): the
// smiling picture and "您已经成功领取彩票" under it, sized by the screen's width.
class ClaimedTicketHeader {
public:
    // Adds both to `content`; the confirmation label is returned for what goes under it.
    static std::shared_ptr<ui::Label> addTo(const std::shared_ptr<ui::View>& content);

    // A one-line centred label in Helvetica of `size`.
    static std::shared_ptr<ui::Label> centredLabel(const std::string& text, const char* colour, double size);
};
