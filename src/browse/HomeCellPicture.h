#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

class BaseLabel;

namespace ui {
class ImageView;
} // namespace ui

// The picture-and-title set-up the home page's live cells share: a title line in 12-unit "Helvetica", the picture
// filling the cell above it, and a 43 x 20-unit badge in the picture's top right corner.
class HomeCellPicture {
public:
    // The title across `content`, its foot `gap` above `foot` (the cell's own foot, or a line under it).
    static std::shared_ptr<BaseLabel> addTitle(ui::View& content, const ui::LayoutAnchor& foot, double gap,
                                               double height);
    // The picture from the top of `content` down to `gap` above `below`.
    static std::shared_ptr<ui::ImageView> addPicture(ui::View& content, const std::shared_ptr<ui::View>& below,
                                                     double gap);
    // The badge in the picture's top right corner; its text and colours are the cell's.
    static std::shared_ptr<BaseLabel> addBadge(ui::ImageView& picture);
    // A picture address, with the bundle's placeholder while it loads or when it fails.
    static void setPicture(const std::shared_ptr<ui::ImageView>& picture, const std::string& url);
};
