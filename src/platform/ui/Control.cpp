/*
 * A target-action control. Its touch handlers update the highlight, inside and tracking flags,
 * then send ControlEvent bits to the registered actions. A target may carry a weak owner: it is
 * skipped once the owner expires, and it can be removed by the owner's address. Each state setter
 * returns early when nothing changes and otherwise calls stateDidChange. A disabled control hands
 * every touch phase to View.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {

Control::Control() = default;

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget(Action action, unsigned events) {
    // An unguarded target is called until removeAllTargets, and removeTargets never matches it.
    targets_.push_back({false, {}, std::move(action), events});
}

void Control::addTarget(const std::weak_ptr<const void>& target, Action action, unsigned events) {
    targets_.push_back({true, target, std::move(action), events});
}

void Control::removeTargets(const void* target) {
    // Matches guarded targets by the address of their owner.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Target& t) { return t.guarded && t.owner.lock().get() == target; }),
                   targets_.end());
}

void Control::removeAllTargets() {
    targets_.clear();
}

bool Control::hasTargets(unsigned events) const {
    // True when any target shares at least one event bit with the mask.
    return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return t.events & events; });
}

void Control::sendActionsForControlEvents(unsigned events) {
    auto self = sharedView(); // an action may take the control off the screen
    // The targets are copied, so actions that add or remove targets do not disturb this loop.
    auto targets = targets_;
    for (auto& t : targets) {
        if (!(t.events & events) || (t.guarded && t.owner.expired()) || !t.action)
            continue;
        t.action(*this);
    }
}

void Control::setEnabled(bool on) {
    if (enabled_ == on)
        return;
    enabled_ = on;
    // Disabling clears the highlight directly, so a disabled control is not drawn pressed and
    // stateDidChange runs only once.
    if (!on)
        highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool on) {
    if (selected_ == on)
        return;
    selected_ = on;
    stateDidChange();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on)
        return;
    highlighted_ = on;
    stateDidChange();
}

// For example, selected and highlighted together give 1|4 = 5.
unsigned Control::state() const {
    unsigned s = StateNormal;
    if (highlighted_)
        s |= StateHighlighted;
    if (!enabled_)
        s |= StateDisabled;
    if (selected_)
        s |= StateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

void Control::stateDidChange() {
    setNeedsLayout();
    setNeedsDisplay();
}

bool Control::isInsideForTouch(Point p) const {
    // The negative inset grows the bounds, so a 44×44 button counts touches within 184×184.
    return bounds().insetBy(-70, -70).contains(p);
}

void Control::touchesBegan(const Touch& t) {
    if (!enabled_)
        return View::touchesBegan(t);
    touchInside_ = true;
    // The hook's answer decides whether continueTracking and endTracking run later.
    tracking_ = beginTracking(t);
    setHighlighted(true);
    // A second or later tap also sends TouchDownRepeat.
    sendActionsForControlEvents(t.tapCount > 1 ? (TouchDown | TouchDownRepeat) : TouchDown);
}

void Control::touchesMoved(const Touch& t) {
    if (!enabled_)
        return View::touchesMoved(t);
    bool wasInside = touchInside_;
    touchInside_ = isInsideForTouch(t.locationIn(this));
    setHighlighted(touchInside_);
    if (tracking_)
        tracking_ = continueTracking(t);
    unsigned events = touchInside_ ? TouchDragInside : TouchDragOutside;
    // Enter and exit are sent only on crossing the boundary. Leaving sends DragOutside|DragExit,
    // and later moves send only DragOutside.
    if (wasInside != touchInside_)
        events |= touchInside_ ? TouchDragEnter : TouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const Touch& t) {
    if (!enabled_)
        return View::touchesEnded(t);
    // Inside is worked out again from where the finger lifts, which decides TouchUpInside or
    // TouchUpOutside.
    touchInside_ = isInsideForTouch(t.locationIn(this));
    if (tracking_)
        endTracking(t);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? TouchUpInside : TouchUpOutside);
    // The flag is cleared only after sending, so actions can still read isTouchInside.
    touchInside_ = false;
}

void Control::touchesCancelled(const Touch& t) {
    if (!enabled_)
        return View::touchesCancelled(t);
    if (tracking_)
        cancelTracking();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

} // namespace ui
