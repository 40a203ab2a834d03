#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;

// A screen's entry in the tab bar: title, picture for the normal and the selected state, and their look.
class TabBarItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title, changed(); }
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image), changed(); }
    const std::shared_ptr<Image>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<Image> image) { selectedImage_ = std::move(image), changed(); }
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(const std::string& badge) { badge_ = badge, changed(); }

    // Title look; unset values take the tab bar's defaults.
    std::optional<Font> titleFont;
    std::optional<Color> titleColor;
    std::optional<Color> selectedTitleColor;
    Point titlePositionAdjustment;
    EdgeInsets imageInsets;

    std::function<void()> onChange;

private:
    void changed() {
        if (onChange)
            onChange();
    }
    std::string title_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> selectedImage_;
    std::string badge_;
};

} // namespace ui
