/*
 * Lays out a row of equal-width tab buttons, one per TabBarItem, and reports taps back through
 * onTap. rebuild() makes new buttons whenever the item list is replaced. layoutSubviews() sizes
 * the buttons and pushes each item's picture, title, colours and badge into them, so it must run
 * after any item or selection change. Each button holds a callback that reaches the bar weakly and
 * passes its index.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"

#include <cairo.h>

namespace ui {

namespace {
// One tab: its picture over its title; a tap anywhere on it selects it.
class TabButton : public View {
public:
    TabButton(size_t index, std::function<void(size_t)> tap) : index_(index), tap_(std::move(tap)) {
        image = std::make_shared<ImageView>();
        image->setContentMode(ContentMode::Center);
        title = std::make_shared<Label>();
        title->setTextAlignment(TextAlignment::Center);
        badge = std::make_shared<Label>();
        badge->setTextAlignment(TextAlignment::Center);
        badge->setFont(Font::systemFont(11));
        badge->setTextColor(Color::white());
        badge->setBackgroundColor(Color::rgb255(255, 59, 48));
        badge->setClipsToBounds(true);
    }
    // Fills the button from its item. The item's own font and colours win, and the bar's defaults
    // fill the gaps. The selected picture is used only when it exists.
    void show(const TabBarItem& item, bool selected, const TabBar& bar) {
        // The subviews are added on the first show only, since the image then has no parent.
        if (image->superview().get() != this) {
            addSubview(image);
            addSubview(title);
            addSubview(badge);
        }
        image->setImage(selected && item.selectedImage() ? item.selectedImage() : item.image());
        title->setText(item.title());
        title->setFont(item.titleFont.value_or(bar.titleFont));
        title->setTextColor(selected ? item.selectedTitleColor.value_or(bar.selectedTitleColor)
                                     : item.titleColor.value_or(bar.titleColor));
        badge->setText(item.badgeValue());
        badge->setHidden(item.badgeValue().empty());
        double w = width(), h = height();
        double titleH = item.title().empty() ? 0 : title->sizeThatFits({w, h}).height;
        // The picture gets the height left above the title, less a 2-point gap, and is then shrunk
        // by the item's insets.
        Rect imageArea{0, 0, w, h - titleH - 2};
        image->setFrame(imageArea.inset(item.imageInsets));
        title->setFrame({item.titlePositionAdjustment.x, h - titleH - 2 + item.titlePositionAdjustment.y, w, titleH});
        if (!item.badgeValue().empty()) {
            Size s = badge->sizeThatFits({w, 18});
            // The badge is at least 18 points wide. With a corner radius of half its height, short
            // text shows as a circle and longer text as a pill to the right of centre.
            double bw = std::max(18.0, s.width + 8);
            badge->setFrame({w / 2 + 6, 2, bw, 18});
            badge->setCornerRadius(9);
        }
    }
    std::shared_ptr<ImageView> image;
    std::shared_ptr<Label> title;
    std::shared_ptr<Label> badge;
    // Begin, move and cancel do nothing. Only a lift that is still inside the button fires the
    // tap.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch& t) override {
        if (pointInside(t.locationIn(this)) && tap_)
            tap_(index_);
    }

private:
    size_t index_;
    std::function<void(size_t)> tap_;
};
} // namespace

TabBar::TabBar() : View(Rect{0, 0, 320, kHeight}) {
    setBackgroundColor(Color::white(0.97));
}

void TabBar::setItems(std::vector<TabBarItem*> items) {
    items_ = std::move(items);
    rebuild();
}

void TabBar::setSelectedIndex(size_t index) {
    // The index is not checked. An index past the end leaves every button unselected.
    selected_ = index;
    setNeedsLayout();
}

std::shared_ptr<View> TabBar::buttonAt(size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void TabBar::rebuild() {
    // Old buttons leave the view before new ones are made, so a repeated setItems never stacks
    // buttons.
    for (auto& b : buttons_)
        b->removeFromSuperview();
    buttons_.clear();
    // A button may outlive its bar (a touch in progress holds it): it reaches the bar weakly.
    std::weak_ptr<Responder> weak = weak_from_this();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<TabButton>(i, [weak](size_t index) {
            // The weak reference is to a Responder, and it is cast back to the bar it came from.
            auto bar = std::static_pointer_cast<TabBar>(weak.lock());
            if (bar && bar->onTap)
                bar->onTap(index);
        });
        addSubview(button);
        buttons_.push_back(button);
    }
    // The layout runs at once, so the new buttons have frames and contents straight away.
    setNeedsLayout();
    layoutSubviews();
}

void TabBar::layoutSubviews() {
    if (buttons_.empty())
        return;
    // Each button gets an equal share of the width. For example, 320 points with 4 items gives
    // 80-point buttons at x = 0, 80, 160 and 240.
    double w = width() / static_cast<double>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({w * static_cast<double>(i), 0, w, height()});
        // rebuild keeps buttons_ and items_ the same length and makes only TabButtons, which makes
        // the index and the downcast valid.
        static_cast<TabButton&>(*buttons_[i]).show(*items_[i], i == selected_, *this);
    }
}

void TabBar::draw(cairo_t* cr, const Rect&) {
    if (backgroundImage_)
        drawImage(cr, *backgroundImage_, bounds(), ContentMode::ScaleToFill);
    if (shadowImage_) {
        double h = shadowImage_->size().height;
        // The shadow image is drawn just above the bar, at a negative y equal to its own height.
        drawImage(cr, *shadowImage_, {0, -h, width(), h}, ContentMode::ScaleToFill);
    }
}

} // namespace ui
