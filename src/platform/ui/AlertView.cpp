/*
 * Implements the alert as a full-window dimmed view whose white box holds a scrolling title and
 * message above its buttons. Buttons are described by addButton and only made into views by build,
 * on the first show; layoutSubviews then sizes the box to the window and the text. show and
 * dismiss drive the visible_ and dismissing_ flags, which gate taps, handlers and the animations,
 * and a process-wide list of weak pointers records which alerts are on screen for visibleAlerts.
 * finishDismiss is where the alert actually leaves the window and didDismissHandler runs.
 */
#include "platform/ui/AlertView.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {
// Weak entries, so the list never keeps an alert alive; expired entries are pruned whenever an
// alert finishes dismissing.
std::vector<std::weak_ptr<AlertView>>& shown() {
    static std::vector<std::weak_ptr<AlertView>> alerts;
    return alerts;
}
constexpr double kButtonHeight = 44;
constexpr double kPadding = 20;
} // namespace

// The 320×480 frame is a placeholder until show sets the window's bounds.
AlertView::AlertView() : View(Rect{0, 0, 320, 480}) {
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<AlertView>();
    alert->title_ = title;
    alert->message_ = message;
    return alert;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    std::vector<std::shared_ptr<AlertView>> out;
    for (auto& w : shown())
        if (auto a = w.lock(); a && a->visible_)
            out.push_back(a);
    return out;
}

void AlertView::addButton(const std::string& title, AlertButtonType type, Handler handler) {
    // The button's view is made later by build, so buttonAt returns null until the first show.
    items_.push_back({title, type, std::move(handler), nullptr});
}

std::string AlertView::buttonTitle(size_t index) const {
    return index < items_.size() ? items_[index].title : "";
}

AlertButtonType AlertView::buttonType(size_t index) const {
    return index < items_.size() ? items_[index].type : AlertButtonType::Default;
}

std::shared_ptr<Button> AlertView::buttonAt(size_t index) const {
    return index < items_.size() ? items_[index].button : nullptr;
}

// Ignored when out of range, not shown, or closing, so a tap during the closing animation does
// nothing.
void AlertView::tapButton(size_t index) {
    if (index >= items_.size() || !visible_ || dismissing_)
        return;
    // A strong reference held for the call, so a handler that dismisses the alert and drops its
    // last owner cannot destroy it mid-call.
    auto keep = sharedView();
    // Copied before the call, so the handler runs from its own copy even if it changes items_.
    auto handler = items_[index].handler;
    if (handler)
        handler(*this);
    else
        dismiss(true);
}

void AlertView::build() {
    // Built once; later shows reuse the same subviews.
    if (box_)
        return;
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white());
    box_->setCornerRadius(8);
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setText(title_);
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setText(message_);
    messageLabel_->setFont(Font::systemFont(14));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    text_ = std::make_shared<ScrollView>();
    text_->setClipsToBounds(true);
    text_->setShowsHorizontalScrollIndicator(false);
    text_->addSubview(titleLabel_);
    text_->addSubview(messageLabel_);
    box_->addSubview(text_);
    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<Button>();
        button->setTitle(items_[i].title);
        button->setTitleColor(items_[i].type == AlertButtonType::Destructive ? Color::rgb255(255, 59, 48)
                                                                             : Color::rgb(0, 0.48, 1));
        button->setBorderColor(Color::rgb255(219, 219, 223));
        button->setBorderWidth(0.5);
        // Each button is bound to its own index i, so a real tap goes through tapButton with the
        // same checks as a programmatic one.
        button->addTarget(rt::weakCallback(this, [i](auto self, Control&) { self->tapButton(i); }), TouchUpInside);
        box_->addSubview(button);
        items_[i].button = button;
    }
}

void AlertView::layoutSubviews() {
    if (!box_)
        return;
    Rect b = bounds();
    // A window narrower than the box leaves kMargin at each side; the text wraps within what is left.
    const double width = std::max(0.0, std::min(kWidth, b.width() - 2 * kMargin));
    double inner = std::max(0.0, width - 2 * kPadding);
    double y = kPadding;
    titleLabel_->setHidden(title_.empty());
    if (!title_.empty()) {
        double h = titleLabel_->heightForWidth(inner);
        titleLabel_->setFrame({kPadding, y, inner, h});
        y += h + 8;
    }
    messageLabel_->setHidden(message_.empty());
    if (!message_.empty()) {
        double h = messageLabel_->heightForWidth(inner);
        messageLabel_->setFrame({kPadding, y, inner, h});
        y += h;
    }
    y += kPadding;
    // Two buttons sit side by side when both titles fit half the box with room at their sides; otherwise, and
    // when more, they are stacked.
    const bool sideBySide = items_.size() == 2 && std::all_of(items_.begin(), items_.end(), [width](const Item& item) {
                                return item.button->intrinsicContentSize().width + kPadding <= width / 2;
                            });
    // One row for a side-by-side pair, otherwise 44 per button: three buttons take 132.
    const double buttons = kButtonHeight * double(sideBySide ? 1 : items_.size());
    // The text takes what the window leaves beside the buttons, and scrolls when it needs more.
    const double room = std::max(0.0, b.height() - 2 * kMargin - buttons);
    const double shown = std::min(y, room);
    text_->setFrame({0, 0, width, shown});
    text_->setContentSize({width, y});
    text_->setScrollEnabled(y > shown);
    // Pulls the offset back when the text got shorter, so it is never scrolled past its new end.
    if (text_->contentOffset().y > text_->maxContentOffset().y)
        text_->setContentOffset(text_->maxContentOffset());
    double at = shown;
    if (sideBySide) {
        items_[0].button->setFrame({0, at, width / 2, kButtonHeight});
        items_[1].button->setFrame({width / 2, at, width / 2, kButtonHeight});
    } else {
        for (auto& item : items_) {
            item.button->setFrame({0, at, width, kButtonHeight});
            at += kButtonHeight;
        }
    }
    const double height = shown + buttons;
    // While closing, the box is left where the closing animation puts it; otherwise it is centred,
    // with its top never above 0.
    if (!dismissing_)
        box_->setFrame({(b.width() - width) / 2, std::max(0.0, (b.height() - height) / 2), width, height});
}

bool AlertView::show() {
    auto window = Window::keyWindow();
    if (!window || visible_)
        return false;
    build();
    visible_ = true;
    dismissing_ = false;
    // Registered before willShowHandler runs, so visibleAlerts already lists the alert inside that
    // handler.
    shown().push_back(std::static_pointer_cast<AlertView>(sharedView()));
    setFrame(window->bounds());
    // Solid dims to 50% black, Gradient to 40%.
    setBackgroundColor(Color::black().withAlpha(backgroundStyle == AlertBackgroundStyle::Solid ? 0.5 : 0.4));
    window->addSubview(sharedView());
    if (willShowHandler)
        willShowHandler(*this);
    // Laid out at once so rest holds the box's final frame before the start positions replace it.
    layoutSubviews();
    Rect rest = box_->frame();
    // Start positions are set outside animation, so only the return to rest is animated; the two
    // top styles lift the box by its bottom edge to sit just above the top, SlideFromBottom puts
    // its top at the alert's bottom edge.
    View::performWithoutAnimation([&] {
        setAlpha(0);
        switch (transitionStyle) {
        case AlertTransitionStyle::DropDown:
        case AlertTransitionStyle::SlideFromTop:
            box_->setFrame(rest.offsetBy(0, -rest.maxY()));
            break;
        case AlertTransitionStyle::SlideFromBottom:
            box_->setFrame(rest.offsetBy(0, height() - rest.y()));
            break;
        case AlertTransitionStyle::Bounce:
            box_->setTransform(Transform::scale(0.01, 0.01));
            break;
        case AlertTransitionStyle::Fade:
            box_->setAlpha(0);
            break;
        }
    });
    // The completion holds the alert weakly and runs didShowHandler only if it is still shown and
    // not closing when the animation ends.
    std::weak_ptr<View> weak = sharedView();
    View::animate(
        kAnimationDuration,
        [this, rest] {
            setAlpha(1);
            box_->setAlpha(1);
            box_->setTransform(Transform::identity());
            box_->setFrame(rest);
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<AlertView>(weak.lock());
            if (self && self->visible_ && !self->dismissing_ && self->didShowHandler)
                self->didShowHandler(*self);
        });
    return true;
}

void AlertView::dismiss(bool animated) {
    if (!visible_ || dismissing_)
        return;
    dismissing_ = true;
    if (willDismissHandler)
        willDismissHandler(*this);
    if (!animated) {
        finishDismiss();
        return;
    }
    // Every style fades the whole alert out; only DropDown also moves the box, down until its top
    // meets the alert's bottom edge.
    Rect at = box_->frame();
    View::animate(
        kAnimationDuration,
        [this, at] {
            setAlpha(0);
            if (transitionStyle == AlertTransitionStyle::DropDown)
                box_->setFrame(at.offsetBy(0, height() - at.y()));
        },
        rt::weakCallback(this, [](auto self, bool) { self->finishDismiss(); }));
}

// Returns at once when already finished, so a second call does nothing.
void AlertView::finishDismiss() {
    if (!visible_)
        return;
    // Removing the alert from the window may drop its last other owner; keep holds it through the
    // bookkeeping and didDismissHandler.
    auto keep = sharedView();
    visible_ = false;
    dismissing_ = false;
    removeFromSuperview();
    // Drops this alert's entry along with any expired ones.
    std::erase_if(shown(), [this](const std::weak_ptr<AlertView>& w) {
        auto a = w.lock();
        return !a || a.get() == this;
    });
    if (didDismissHandler)
        didDismissHandler(*this);
}

} // namespace ui
