/*
 * Routes one touch sequence from a root view to the hit view and to the gesture recognizers on it
 * and its ancestors. touchDown hit-tests, counts multi-taps and collects the participating
 * recognizers. Each later phase goes first to recognizers still Possible, Began or Changed, then
 * to the hit view unless its touch was cancelled. When one recognizer recognizes, the other
 * Possible participants fail unless either delegate allows both. endSequence closes each sequence,
 * resetting finished recognizers and releasing the hit view.
 */
#include "platform/ui/TouchDispatcher.h"

#include "platform/rt/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Taps this close in time and place count as one multi-tap.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 45;
} // namespace

std::shared_ptr<TouchDispatcher> TouchDispatcher::create(const std::shared_ptr<View>& root) {
    // Built inside a shared_ptr because touchDown hands recognizers shared_from_this().
    return std::shared_ptr<TouchDispatcher>(new TouchDispatcher(root));
}

bool TouchDispatcher::isTracking(const GestureRecognizer& r) const {
    // A recognizer counts only while a sequence is active and it is a participant.
    return active_ &&
           std::any_of(participants_.begin(), participants_.end(), [&](const auto& p) { return p.get() == &r; });
}

void TouchDispatcher::collectParticipants() {
    participants_.clear();
    bool controlBelow = false;
    // Walks from the hit view up to the root, so nearer recognizers come first in participants_.
    for (auto v = hit_; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled() || r->isWaitingForFailures())
                continue;
            if (controlBelow && r->isSingleTap())
                continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, touch_))
                continue;
            participants_.push_back(r);
        }
        // Set after a view's own recognizers are taken, so only ancestors above a view that keeps
        // single taps lose their single-tap recognizers.
        controlBelow = controlBelow || v->keepsSingleTaps();
    }
}

std::shared_ptr<View> TouchDispatcher::touchDown(Point point) {
    // A new touch-down during a sequence cancels the old one first.
    if (active_)
        touchCancel();
    auto root = root_.lock();
    if (!root)
        return nullptr;
    // Layout runs first so the hit test sees current frames.
    root->layoutIfNeeded();
    double now = rt::now();
    // lastUpTime_ below 0 means no previous up counts. For example, a touch-down 0.2 s after the
    // last up and 30 points away gets the last tap count plus 1.
    bool again = lastUpTime_ >= 0 && now - lastUpTime_ <= kMultiTapInterval &&
                 std::hypot(point.x - lastUpPoint_.x, point.y - lastUpPoint_.y) <= kMultiTapDistance;
    touch_ = Touch{};
    touch_.phase = TouchPhase::Began;
    touch_.windowLocation = touch_.previousWindowLocation = root->convertPointToWindow(point);
    touch_.timestamp = now;
    touch_.tapCount = again ? lastTapCount_ + 1 : 1;
    hit_ = root->hitTest(point);
    touch_.view = hit_;
    active_ = true;
    viewCancelled_ = false;
    // With no hit view the sequence stays active with no participants until touchUp or touchCancel
    // ends it.
    if (!hit_)
        return nullptr;
    collectParticipants();
    auto self = shared_from_this();
    for (auto& r : participants_) {
        r->setDispatcher(self);
        r->touchesBegan(touch_);
    }
    // A recognizer that recognized during touchesBegan may already have cancelled the view's
    // touch.
    if (!viewCancelled_)
        hit_->touchesBegan(touch_);
    return hit_;
}

void TouchDispatcher::touchMove(Point point) {
    auto root = root_.lock();
    if (!active_ || !hit_ || !root)
        return;
    touch_.phase = TouchPhase::Moved;
    touch_.previousWindowLocation = touch_.windowLocation;
    touch_.windowLocation = root->convertPointToWindow(point);
    touch_.timestamp = rt::now();
    // Callbacks are sent over a copy, so participants_ may change while they run.
    auto list = participants_;
    for (auto& r : list) {
        auto s = r->state();
        if (s == GestureState::Possible || s == GestureState::Began || s == GestureState::Changed)
            r->touchesMoved(touch_);
    }
    if (!viewCancelled_)
        hit_->touchesMoved(touch_);
}

void TouchDispatcher::touchUp() {
    if (!active_)
        return;
    if (!hit_) {
        // No view was hit, so there is nothing to deliver.
        endSequence();
        return;
    }
    touch_.phase = TouchPhase::Ended;
    touch_.previousWindowLocation = touch_.windowLocation;
    touch_.timestamp = rt::now();
    auto list = participants_;
    for (auto& r : list) {
        auto s = r->state();
        if (s == GestureState::Possible || s == GestureState::Began || s == GestureState::Changed)
            r->touchesEnded(touch_);
    }
    // A recognition still waiting for another to fail has taken the touch all the same.
    bool taken = std::any_of(list.begin(), list.end(),
                             [](const auto& r) { return r->isWaitingForFailures() && r->cancelsTouchesInView; });
    if (taken)
        cancelViewTouch();
    if (!viewCancelled_)
        hit_->touchesEnded(touch_);
    // Kept for counting multi-taps at the next touchDown.
    lastUpTime_ = touch_.timestamp;
    lastUpPoint_ = touch_.windowLocation;
    lastTapCount_ = touch_.tapCount;
    endSequence();
}

void TouchDispatcher::touchCancel() {
    if (!active_)
        return;
    touch_.phase = TouchPhase::Cancelled;
    auto list = participants_;
    for (auto& r : list)
        if (r->state() == GestureState::Possible || r->state() == GestureState::Began ||
            r->state() == GestureState::Changed)
            r->touchesCancelled(touch_);
    if (hit_)
        cancelViewTouch();
    // After a cancel, the next touch-down starts again at tap count 1.
    lastUpTime_ = -1;
    endSequence();
}

void TouchDispatcher::cancelViewTouch() {
    // The view gets at most one cancel per sequence.
    if (viewCancelled_ || !hit_)
        return;
    viewCancelled_ = true;
    // touch_ keeps its own phase, which the recognizers still read.
    Touch t = touch_;
    t.phase = TouchPhase::Cancelled;
    hit_->touchesCancelled(t);
}

void TouchDispatcher::recognizerDidRecognize(GestureRecognizer& winner) {
    // Calls from recognizers outside the current sequence are ignored.
    if (!isTracking(winner))
        return;
    auto list = participants_;
    for (auto& r : list) {
        // Only other recognizers still Possible can be failed; the winner and ones already decided
        // are left alone.
        if (r.get() == &winner || r->state() != GestureState::Possible)
            continue;
        auto d1 = winner.delegate();
        auto d2 = r->delegate();
        if ((d1 && d1->gestureRecognizerShouldRecognizeSimultaneously(winner, *r)) ||
            (d2 && d2->gestureRecognizerShouldRecognizeSimultaneously(*r, winner)))
            continue;
        r->setState(GestureState::Failed);
    }
    if (winner.cancelsTouchesInView)
        cancelViewTouch();
}

void TouchDispatcher::endSequence() {
    active_ = false;
    // clear leaves the moved-from vector empty, since its state after a move is unspecified.
    auto list = std::move(participants_);
    participants_.clear();
    for (auto& r : list) {
        auto s = r->state();
        // Only finished recognizers are reset; ones still Possible, Began or Changed keep their
        // state.
        if (s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed)
            r->reset();
    }
    hit_.reset();
}

} // namespace ui
