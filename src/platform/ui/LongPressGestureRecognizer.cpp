/*
 * Tracks one finger as a long press. When the finger goes down, a one-shot timer starts. If the
 * timer fires while the press is still possible, the gesture begins; moving too far before then
 * fails it. After it begins, each move is a change and lifting the finger ends it. Each path that
 * finishes the press, and reset, drops the timer.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"

#include <cmath>

namespace ui {

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create() {
    return std::shared_ptr<LongPressGestureRecognizer>(new LongPressGestureRecognizer());
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    start_ = t.windowLocation;
    // The timer only promotes a press that is still Possible, so a press that already failed or
    // ended stays as it is when the timer fires.
    timer_ = rt::Timer::create(minimumPressDuration, false, rt::weakCallback(this, [](auto self) {
                                   if (self->state() == GestureState::Possible)
                                       self->setState(GestureState::Began);
                               }));
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        // The distance is measured in a straight line from where the finger went down: a move to
        // (6, 8) is 10 points away and still passes the default limit of 10, while (6, 9) fails.
        if (std::hypot(t.windowLocation.x - start_.x, t.windowLocation.y - start_.y) > allowableMovement) {
            timer_.reset();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    timer_.reset();
    // A lift after the timer fired ends the gesture; a lift before it leaves the state Possible,
    // which fails it.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    timer_.reset();
}

} // namespace ui
