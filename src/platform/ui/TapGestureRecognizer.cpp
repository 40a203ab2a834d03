/*
 * Counts taps that land close together: each touch that lifts without moving too far adds one,
 * reaching numberOfTapsRequired ends the gesture, and a timer started after each short tap fails
 * it if the next tap does not come in time.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"

#include <cmath>

namespace ui {

namespace {
double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(int taps) {
    // The constructor is private, so recognisers are only made here; the setter raises counts
    // below 1 to 1.
    std::shared_ptr<TapGestureRecognizer> r(new TapGestureRecognizer());
    r->setNumberOfTapsRequired(taps);
    return r;
}

TapGestureRecognizer::~TapGestureRecognizer() = default;

void TapGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    // A new touch cancels the pending wait for it.
    wait_.reset();
    start_ = t.windowLocation;
    // The first tap is the anchor; a later tap that lands more than kTapDistance from it fails the
    // whole sequence.
    if (count_ == 0)
        firstTap_ = start_;
    else if (distance(firstTap_, start_) > kTapDistance)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // Movement is measured from where this touch began, not from the first tap.
    if (state() == GestureState::Possible && distance(start_, t.windowLocation) > kAllowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    // Touches that end after the gesture has failed or ended are ignored.
    if (state() != GestureState::Possible)
        return;
    if (++count_ >= taps_) {
        setState(GestureState::Ended);
        return;
    }
    // Wait on the clock for the next tap; the timer belongs to the recogniser.
    wait_ = rt::Timer::create(kTapInterval, false,
                              rt::weakCallback(this, [](auto self) { self->setState(GestureState::Failed); }));
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Clearing the count and the timer lets the next sequence start from its first tap.
    count_ = 0;
    wait_.reset();
}

} // namespace ui
