#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Image;
class TabBarItem;

// The bar of tabs at the bottom of a tab bar controller: one equal-width button per item, the selected one
// drawn with its selected picture and title colour. A tap on a button reports its index.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();

    void setItems(std::vector<TabBarItem*> items);
    const std::vector<TabBarItem*>& items() const { return items_; }
    size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(size_t index);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }
    Color barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const Color& c) { setBackgroundColor(c); }
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image) { backgroundImage_ = std::move(image), setNeedsDisplay(); }
    const std::shared_ptr<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<Image> image) { shadowImage_ = std::move(image), setNeedsDisplay(); }
    // Defaults for items that set no look of their own.
    Font titleFont = Font::systemFont(10);
    Color titleColor = Color::gray();
    Color selectedTitleColor = Color::rgb(0, 0.48, 1);

    // The button of an item (tests tap it; drawing reads it).
    std::shared_ptr<View> buttonAt(size_t index) const;
    std::function<void(size_t)> onTap;

    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }

private:
    void rebuild();
    std::vector<TabBarItem*> items_;
    std::vector<std::shared_ptr<View>> buttons_;
    size_t selected_ = 0;
    bool translucent_ = true;
    std::shared_ptr<Image> backgroundImage_;
    std::shared_ptr<Image> shadowImage_;
};

} // namespace ui
