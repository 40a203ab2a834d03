/*
 * A swipe recogniser: the start point and time are taken when the touch begins, and each move or
 * lift checks whether the stroke so far qualifies. A swipe is recognised on the first check that
 * passes. Otherwise, the lift or the time running out fails it.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace ui {

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::create(unsigned directions) {
    // The constructor is private, so make_shared cannot reach it; plain new is used instead.
    std::shared_ptr<SwipeGestureRecognizer> r(new SwipeGestureRecognizer());
    r->directions_ = directions;
    return r;
}

void SwipeGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    start_ = t.windowLocation;
    startTime_ = t.timestamp;
}

void SwipeGestureRecognizer::check(const Touch& t) {
    // Once recognised or failed, later moves change nothing.
    if (state() != GestureState::Possible)
        return;
    if (t.timestamp - startTime_ > kMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    double dx = t.windowLocation.x - start_.x, dy = t.windowLocation.y - start_.y;
    unsigned dir = 0;
    double along = 0, across = 0;
    // The longer axis picks the direction, and a tie counts as horizontal. For example, dx = 60
    // and dy = 25 gives SwipeRight, with along 60 (at least 50) and across 25 (at most 30), so it
    // ends if SwipeRight is in the mask.
    if (std::abs(dx) >= std::abs(dy)) {
        dir = dx > 0 ? SwipeRight : SwipeLeft;
        along = std::abs(dx), across = std::abs(dy);
    } else {
        dir = dy > 0 ? SwipeDown : SwipeUp;
        along = std::abs(dy), across = std::abs(dx);
    }
    if (along >= kMinimumDistance && across <= along / 2 && (directions_ & dir))
        setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    check(t);
}

void SwipeGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    check(t);
    // A lift that has not already qualified fails the gesture.
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

} // namespace ui
