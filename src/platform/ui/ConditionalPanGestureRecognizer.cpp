/*
 * A pan that records where the finger went down. Once the finger has moved more than kHysteresis,
 * and while the pan is still possible, it asks shouldBegin. A false answer fails the pan before
 * the base class sees the move. Instances come only from create, because the constructor is
 * private.
 */
#include "platform/ui/ConditionalPanGestureRecognizer.h"

#include <cmath>

namespace ui {

std::shared_ptr<ConditionalPanGestureRecognizer>
ConditionalPanGestureRecognizer::create(std::function<bool(Point, Point)> shouldBegin) {
    auto r = std::shared_ptr<ConditionalPanGestureRecognizer>(new ConditionalPanGestureRecognizer());
    r->shouldBegin_ = std::move(shouldBegin);
    return r;
}

void ConditionalPanGestureRecognizer::touchesBegan(const Touch& touch) {
    // The start point is stored before the base class runs, so translations are measured from it.
    start_ = touch.windowLocation;
    PanGestureRecognizer::touchesBegan(touch);
}

void ConditionalPanGestureRecognizer::touchesMoved(const Touch& touch) {
    // The predicate is asked only while the pan is Possible. A null predicate leaves a plain pan.
    if (state() == GestureState::Possible && shouldBegin_) {
        Point d = touch.windowLocation - start_;
        // Movement within kHysteresis is never judged, so small jitter does not decide the
        // direction. Past that distance, the predicate is asked on every move until the pan leaves
        // Possible.
        if (std::hypot(d.x, d.y) > kHysteresis && !shouldBegin_(d, start_)) {
            setState(GestureState::Failed);
            return;
        }
    }
    PanGestureRecognizer::touchesMoved(touch);
}

} // namespace ui
