/*
 * Builds the bar's subviews from the top screen's navigation item and positions them. showItem
 * stores the item and calls rebuild. rebuild discards the previous title, left and right views,
 * builds new ones, and adds the back button only when there is no left item. layoutSubviews then
 * pins the left and right views to the bar's edges and centres the title between them. The single
 * back button lives as long as the bar and is added or removed on each rebuild.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

#include <algorithm>

namespace ui {

namespace {
// The stack's own back button: a tap anywhere on it goes back.
class BackButton : public View {
public:
    // The button has a fixed width of 44 points and is as tall as the bar; the bar changes only
    // its vertical position.
    explicit BackButton(std::function<void()> tap)
        : View(Rect{0, 0, 44, NavigationBar::kHeight}), tap_(std::move(tap)) {}
    // Only the lift does anything; the other touch phases are overridden to do nothing.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch& t) override {
        // A finger lifted outside the button does nothing, so sliding off the button cancels the
        // tap.
        if (pointInside(t.locationIn(this)) && tap_)
            tap_();
    }

private:
    std::function<void()> tap_;
};
} // namespace

NavigationBar::NavigationBar() : View(Rect{0, 0, 320, kHeight}) {
    setBackgroundColor(Color::white(0.97));
    // onBack is read when the tap happens, so a handler set after the bar was built still receives
    // it.
    backButton_ = std::make_shared<BackButton>([this] {
        if (onBack)
            onBack();
    });
}

void NavigationBar::showItem(NavigationItem* item, bool hasBack) {
    item_ = item;
    hasBack_ = hasBack;
    rebuild();
}

void NavigationBar::rebuild() {
    // Every rebuild starts empty: the old views leave the bar and the slots are cleared before
    // anything new is built.
    for (auto* slot : {&titleView_, &leftView_, &rightView_}) {
        if (*slot)
            (*slot)->removeFromSuperview();
        slot->reset();
    }
    backButton_->removeFromSuperview();
    // With no item the bar shows nothing, but it still lays out again.
    if (!item_) {
        setNeedsLayout();
        return;
    }
    // A custom title view wins over the title text, and an empty title gives no label at all.
    titleView_ = item_->titleView() ? item_->titleView() : makeTitleLabel(item_->title());
    leftView_ = barItemView(item_->leftBarButtonItem());
    rightView_ = barItemView(item_->rightBarButtonItem());
    if (titleView_)
        addSubview(titleView_);
    // A left item of the screen's own hides the back button. With no left item, the back button
    // shows only when there is a screen below and the item does not hide it.
    if (leftView_)
        addSubview(leftView_);
    else if (hasBack_ && !item_->hidesBackButton())
        addSubview(backButton_);
    if (rightView_)
        addSubview(rightView_);
    setNeedsLayout();
}

std::shared_ptr<View> NavigationBar::makeTitleLabel(const std::string& title) const {
    if (title.empty())
        return nullptr;
    auto label = std::make_shared<Label>();
    label->setText(title);
    label->setFont(titleFont_);
    label->setTextColor(titleColor_);
    label->setTextAlignment(TextAlignment::Center);
    Size s = label->sizeThatFits({200, kHeight});
    // The label is at most 200 points wide and as tall as the bar: a title measuring 250 points is
    // 200 wide.
    label->setFrame({0, 0, std::min(s.width, 200.0), kHeight});
    return label;
}

std::shared_ptr<View> NavigationBar::barItemView(const std::shared_ptr<BarButtonItem>& item) const {
    if (!item)
        return nullptr;
    // A custom view is used as it is, with no tint, frame or action of the bar's.
    if (item->customView)
        return item->customView;
    auto button = std::make_shared<Button>();
    // Pictures and titles of bar items take the item's tint, else the bar's.
    Color tint = item->tintColor.value_or(tintColor());
    if (item->image)
        button->setImage(item->image->tinted(tint));
    if (!item->title.empty()) {
        button->setTitle(item->title);
        button->setTitleColor(tint);
        button->titleLabel()->setFont(item->style == BarButtonItemStyle::Done ? Font::boldSystemFont(17)
                                                                              : Font::systemFont(17));
    }
    button->setEnabled(item->enabled);
    Size s = button->sizeThatFits({200, kHeight});
    // An explicit width above zero wins. Otherwise the measured width is used, but never less than
    // 30: a picture measuring 22 points gives a 30-point button.
    button->setFrame({0, 0, item->width > 0 ? item->width : std::max(s.width, 30.0), kHeight});
    // The button holds the item weakly, so a tap after the item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(
        [weak](Control&) {
            if (auto i = weak.lock())
                i->perform();
        },
        TouchUpInside);
    return button;
}

void NavigationBar::draw(cairo_t* cr, const Rect&) {
    if (backgroundImage_)
        drawImage(cr, *backgroundImage_, bounds(), ContentMode::ScaleToFill);
    if (shadowImage_)
        drawImage(cr, *shadowImage_, {0, height(), width(), shadowImage_->size().height}, ContentMode::ScaleToFill);
}

void NavigationBar::layoutSubviews() {
    double w = width(), h = height();
    double leftEdge = 8, rightEdge = w - 8;
    // backButton() returns the button only while it is on the bar, so a back button that is not
    // shown takes no space on the left.
    if (auto left = leftView_ ? leftView_ : backButton()) {
        Rect f = left->frame();
        left->setFrame({8, (h - f.height()) / 2, f.width(), f.height()});
        leftEdge = 8 + f.width();
    }
    if (rightView_) {
        Rect f = rightView_->frame();
        rightView_->setFrame({w - 8 - f.width(), (h - f.height()) / 2, f.width(), f.height()});
        rightEdge = w - 8 - f.width();
    }
    if (titleView_) {
        Size s = titleView_->frame().size;
        // Centred on the bar, pushed aside by the items when they would overlap.
        double x = (w - s.width) / 2;
        // When the left and right items leave too little room, the right limit is applied last and
        // wins. Example: on a 320-point bar, a 200-point title centres at 60. A 60-point left view
        // pushes it to 72, and a 50-point right view then pulls it back to 58.
        x = std::max(x, leftEdge + 4);
        x = std::min(x, rightEdge - 4 - s.width);
        titleView_->setFrame({x, (h - s.height) / 2, s.width, s.height});
    }
}

} // namespace ui
