#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class BarButtonItem;
class Image;
class NavigationItem;

// The bar at the top of a navigation stack. It shows the top screen's navigation item: its title (or title
// view) in the middle, its left item or else a back button, and its right item.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    NavigationBar();

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }
    // The bar's background colour setting (drawn under a background image, if one is set).
    Color barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const Color& c) { setBackgroundColor(c); }
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image) { backgroundImage_ = std::move(image), setNeedsDisplay(); }
    const std::shared_ptr<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<Image> image) { shadowImage_ = std::move(image), setNeedsDisplay(); }
    Font titleFont() const { return titleFont_; }
    void setTitleFont(const Font& f) { titleFont_ = f, rebuild(); }
    Color titleColor() const { return titleColor_; }
    void setTitleColor(const Color& c) { titleColor_ = c, rebuild(); }

    // What the bar shows; `hasBack` when a screen lies below the top one.
    void showItem(NavigationItem* item, bool hasBack);
    NavigationItem* topItem() const { return item_; }

    // The views shown now (tests, drawing): nothing where the bar shows nothing.
    std::shared_ptr<View> titleView() const { return titleView_; }
    std::shared_ptr<View> leftView() const { return leftView_; }
    std::shared_ptr<View> rightView() const { return rightView_; }
    // The built-in back button, when it shows (no left item of the screen's own).
    std::shared_ptr<View> backButton() const { return backButton_ && backButton_->superview() ? backButton_ : nullptr; }
    std::function<void()> onBack;

    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    // Bar items take the bar's tint unless they have their own.
    void tintColorDidChange() override { rebuild(); }
    Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }

private:
    void rebuild();
    std::shared_ptr<View> makeTitleLabel(const std::string& title) const;
    std::shared_ptr<View> barItemView(const std::shared_ptr<BarButtonItem>& item) const;

    bool translucent_ = true;
    std::shared_ptr<Image> backgroundImage_;
    std::shared_ptr<Image> shadowImage_;
    Font titleFont_ = Font::boldSystemFont(17);
    Color titleColor_ = Color::black();
    NavigationItem* item_ = nullptr;
    bool hasBack_ = false;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    std::shared_ptr<View> backButton_;
};

} // namespace ui
