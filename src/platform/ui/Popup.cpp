/*
 * Shows a view as a pop-up over the key window: the pop-up covers its host, dimmed or clear, and
 * holds the content in a container centred on a point, animated in and out by the chosen show and
 * dismiss types. Pop-ups on screen are kept in a registry of weak pointers, so showingPopups and
 * dismissAllPopups find them without keeping them alive. A pop-up is made by create, shown by a
 * show call and taken down by dismiss, which ends in finishDismiss; it must be held by a
 * shared_ptr, since it hands sharedView() to its host and callbacks.
 */
#include "platform/ui/Popup.h"

#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/TouchLiftRecognizer.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {
// Entries are weak, so a pop-up freed without being dismissed leaves only an expired entry,
// cleared by the next forget.
std::vector<std::weak_ptr<Popup>>& registry() {
    static std::vector<std::weak_ptr<Popup>> popups;
    return popups;
}
void forget(const Popup* p) {
    // Erases this pop-up and every expired entry in one pass.
    std::erase_if(registry(), [p](const std::weak_ptr<Popup>& w) {
        auto s = w.lock();
        return !s || s.get() == p;
    });
}
} // namespace

// The frame is a placeholder; present gives the pop-up its host's bounds and the mask keeps it
// covering the host as that resizes.
Popup::Popup() : View(Rect{0, 0, 320, 480}) {
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

Popup::~Popup() {
    stopWatchingTouches();
}

std::shared_ptr<Popup> Popup::create(std::shared_ptr<View> content, PopupShowType show, PopupDismissType dismiss,
                                     PopupMaskType mask, bool dismissOnBackgroundTouch, bool dismissOnContentTouch) {
    auto popup = std::make_shared<Popup>();
    popup->content_ = std::move(content);
    popup->showType_ = show;
    popup->dismissType_ = dismiss;
    popup->mask_ = mask;
    popup->dismissOnBackground_ = dismissOnBackgroundTouch;
    popup->dismissOnContent_ = dismissOnContentTouch;
    popup->container_ = std::make_shared<View>();
    return popup;
}

std::vector<std::shared_ptr<Popup>> Popup::showingPopups() {
    std::vector<std::shared_ptr<Popup>> out;
    for (auto& w : registry())
        if (auto p = w.lock(); p && p->showing_ && !p->dismissing_)
            out.push_back(p);
    return out;
}

void Popup::dismissAllPopups(bool animated) {
    for (auto& p : showingPopups())
        p->dismiss(animated);
    if (animated)
        return;
    // Those already leaving go at once too.
    std::vector<std::shared_ptr<Popup>> leaving;
    // Gathered before any is finished, since finishDismiss erases from the registry this loop
    // walks; those in an animated exit ignore dismiss, so they end here.
    for (auto& w : registry())
        if (auto p = w.lock(); p && p->dismissing_)
            leaving.push_back(p);
    for (auto& p : leaving)
        p->finishDismiss();
}

void Popup::dismissSuperPopupIfAny(const View& inside, bool animated) {
    // Starts at inside itself; only the nearest pop-up from there upward is dismissed.
    for (auto v = std::const_pointer_cast<View>(inside.sharedView()); v; v = v->superview())
        if (auto popup = std::dynamic_pointer_cast<Popup>(v)) {
            popup->dismiss(animated);
            return;
        }
}

bool Popup::show() {
    auto window = Window::keyWindow();
    if (!window)
        return false;
    present(window->bounds().center(), window);
    return true;
}

bool Popup::showAtCenter(Point center, const std::shared_ptr<View>& inView) {
    auto window = Window::keyWindow();
    if (!window)
        return false;
    // A null inView means the point is already in window coordinates.
    Point p = inView ? inView->convertPoint(center, window.get()) : center;
    present(p, window);
    return true;
}

bool Popup::showWithDuration(double seconds) {
    if (!show())
        return false;
    // Replaces any earlier timer; dismiss releases it.
    dismissAfter_ = std::shared_ptr<rt::Timer>(
        rt::Timer::create(seconds, false, rt::weakCallback(this, [](auto self) { self->dismiss(true); })));
    return true;
}

void Popup::present(Point center, const std::shared_ptr<View>& host) {
    // A pop-up still animating out counts as showing, so it cannot be shown again until
    // finishDismiss runs.
    if (showing_ || !content_)
        return;
    showing_ = true;
    dismissing_ = false;
    // forget before the push keeps one registry entry per pop-up.
    forget(this);
    registry().push_back(std::static_pointer_cast<Popup>(sharedView()));
    setFrame(host->bounds());
    setBackgroundColor(mask_ == PopupMaskType::Dimmed ? Color::black().withAlpha(dimmedMaskAlpha) : Color::clear());
    // Subviews are added only when not already in place, so showing again after a dismissal reuses
    // the same tree.
    if (container_->superview().get() != this)
        addSubview(container_);
    if (content_->superview().get() != container_.get())
        container_->addSubview(content_);
    // The container takes the content's size and is centred on the point: content 200 × 100 at
    // (160, 240) puts it at (60, 190).
    Size s = content_->frame().size;
    content_->setFrame({0, 0, s.width, s.height});
    container_->setTransform(Transform::identity());
    container_->setAlpha(1);
    container_->setFrame({center.x - s.width / 2, center.y - s.height / 2, s.width, s.height});
    host->addSubview(sharedView());
    // Set up only when some touch dismisses; it does not cancel touches, so views under it still
    // get them, and host_ records where to remove it from.
    if ((dismissOnBackground_ || dismissOnContent_) && !liftWatcher_) {
        liftWatcher_ = TouchLiftRecognizer::create(
            rt::weakCallback(this, [](auto self, const Touch& touch) { self->touchLifted(touch); }));
        liftWatcher_->cancelsTouchesInView = false;
        host->addGestureRecognizer(liftWatcher_);
        host_ = host;
    }

    Rect rest = container_->frame();
    // The starting state is set outside any animation so only the move to rest is animated.
    View::performWithoutAnimation([&] {
        setAlpha(0);
        switch (showType_) {
        case PopupShowType::FadeIn:
            container_->setAlpha(0);
            break;
        case PopupShowType::GrowIn:
            container_->setTransform(Transform::scale(0.85, 0.85));
            break;
        case PopupShowType::ShrinkIn:
        case PopupShowType::BounceIn:
            container_->setTransform(Transform::scale(1.25, 1.25));
            break;
        case PopupShowType::SlideInFromTop:
            // Moving up by maxY puts the container's bottom at the top edge: at y 190, height 100,
            // it starts at y -100.
            container_->setFrame(rest.offsetBy(0, -rest.maxY()));
            break;
        case PopupShowType::SlideInFromBottom:
            // Moving down by height() - y puts its top at the pop-up's bottom edge.
            container_->setFrame(rest.offsetBy(0, height() - rest.y()));
            break;
        case PopupShowType::None:
            break;
        }
    });
    std::weak_ptr<View> weak = sharedView();
    // Holds the pop-up weakly and reports showing done only if it still shows and no dismissal
    // began meanwhile.
    auto finish = [weak](bool) {
        auto self = std::static_pointer_cast<Popup>(weak.lock());
        if (self && self->showing_ && !self->dismissing_ && self->didFinishShowingCompletion)
            self->didFinishShowingCompletion();
    };
    auto changes = [this, rest] {
        setAlpha(1);
        container_->setAlpha(1);
        container_->setTransform(Transform::identity());
        container_->setFrame(rest);
    };
    // None applies the end state at once and runs the completion in this call.
    if (showType_ == PopupShowType::None) {
        changes();
        finish(true);
    } else {
        View::animate(kAnimationDuration, changes, finish);
    }
}

void Popup::dismiss(bool animated) {
    // Repeated calls, and calls during an exit, do nothing.
    if (!showing_ || dismissing_)
        return;
    dismissing_ = true;
    dismissAfter_.reset();
    if (willStartDismissingCompletion)
        willStartDismissingCompletion();
    // Without animation or a dismiss type the pop-up leaves in this same call.
    if (!animated || dismissType_ == PopupDismissType::None) {
        finishDismiss();
        return;
    }
    Rect at = container_->frame();
    View::animate(
        kAnimationDuration,
        [this, at] {
            setAlpha(0);
            switch (dismissType_) {
            case PopupDismissType::FadeOut:
                container_->setAlpha(0);
                break;
            case PopupDismissType::GrowOut:
                container_->setTransform(Transform::scale(1.1, 1.1));
                break;
            case PopupDismissType::ShrinkOut:
            case PopupDismissType::BounceOut:
                container_->setTransform(Transform::scale(0.8, 0.8));
                break;
            case PopupDismissType::SlideOutToTop:
                container_->setFrame(at.offsetBy(0, -at.maxY()));
                break;
            case PopupDismissType::SlideOutToBottom:
                container_->setFrame(at.offsetBy(0, height() - at.y()));
                break;
            case PopupDismissType::None:
                break;
            }
        },
        rt::weakCallback(this, [](auto self, bool) { self->finishDismiss(); }));
}

// Guarded by showing_, so an animated completion arriving after the pop-up already finished does
// nothing. keep holds a strong reference while removeFromSuperview may drop the host's last one;
// the completion runs once the pop-up has left its host and the registry.
void Popup::finishDismiss() {
    if (!showing_)
        return;
    auto keep = sharedView();
    showing_ = false;
    dismissing_ = false;
    removeFromSuperview();
    forget(this);
    stopWatchingTouches();
    if (didFinishDismissingCompletion)
        didFinishDismissingCompletion();
}

std::shared_ptr<View> Popup::hitTest(Point p) {
    auto hit = View::hitTest(p);
    // Without a mask, what lies below takes the touch.
    if (hit.get() == this && mask_ == PopupMaskType::None)
        return nullptr;
    return hit;
}

void Popup::stopWatchingTouches() {
    if (!liftWatcher_)
        return;
    // The host is held weakly; when it is gone there is nothing to remove from.
    if (auto host = host_.lock())
        host->removeGestureRecognizer(liftWatcher_.get());
    liftWatcher_.reset();
    host_.reset();
}

void Popup::touchLifted(const Touch& touch) {
    if (!showing_ || dismissing_)
        return;
    // The view where the touch began decides; one gone since is ignored.
    auto began = touch.view.lock();
    if (!began)
        return;
    // Touches in the content dismiss only with dismissOnContent set, and never count as
    // background.
    if (began->isDescendantOf(container_.get())) {
        if (dismissOnContent_)
            dismiss(true);
        return;
    }
    if (!dismissOnBackground_)
        return;
    // With a mask a background touch lands on the pop-up itself; without one it lands on a view
    // behind, which liesBelow must tell apart from a later pop-up in front.
    if (began.get() == this || (mask_ == PopupMaskType::None && liesBelow(*began)))
        dismiss(true);
}

// True for a view under this pop-up on its host (a touch that went through the missing mask), not for one
// in front of it (another pop-up shown later).
bool Popup::liesBelow(const View& view) const {
    // Climbs from the view to its ancestor directly on the host and compares their places in the
    // host's subviews, where earlier means further back; a view not on the host counts as not
    // below.
    auto host = host_.lock();
    if (!host || view.isDescendantOf(this))
        return false;
    if (&view == host.get())
        return true;
    std::shared_ptr<const View> top = view.sharedView();
    while (top && top->superview() != host)
        top = top->superview();
    if (!top)
        return false;
    const auto& list = host->subviews();
    auto mine = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    auto theirs = std::find_if(list.begin(), list.end(), [&](const auto& v) { return v == top; });
    return theirs < mine;
}

} // namespace ui
