#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>

// The four sharing buttons of the campaign (moments, friends, the microblog, chat), tagged 0 to 3 in that order,
// spread evenly across `parent` below `above`.
class ShareButtonRow {
public:
    using Buttons = std::array<std::shared_ptr<ui::Button>, 4>;

    // A tap calls `tapped` with the button (its tag is the platform) while `owner` is still there.
    static Buttons addTo(const std::shared_ptr<ui::View>& parent, const std::shared_ptr<ui::View>& above, double gap,
                         const std::weak_ptr<const void>& owner, ui::Control::Action tapped);
};
