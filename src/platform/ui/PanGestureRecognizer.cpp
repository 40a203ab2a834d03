/*
 * Tracks one finger's drag in window coordinates and reports its translation and velocity in any
 * view's space. Each move updates a per-move velocity and drives the state from Possible to Began
 * to Changed, and lifting the finger ends or fails the gesture.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/ui/View.h"

#include <cmath>

namespace ui {

namespace {
// A window-space vector in a view's space (rotation and scale apply; position does not).
Point vectorIn(const View* view, Point v) {
    if (!view)
        return v;
    // Converting both the tip and the zero point, then subtracting, cancels the view's position
    // and leaves only rotation and scale.
    Point a = view->convertPointFromWindow({0, 0}), b = view->convertPointFromWindow(v);
    return b - a;
}
Point vectorFrom(const View* view, Point v) {
    if (!view)
        return v;
    return view->convertPointToWindow(v) - view->convertPointToWindow({0, 0});
}
} // namespace

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create() {
    return std::shared_ptr<PanGestureRecognizer>(new PanGestureRecognizer());
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    return vectorIn(view, lastWindowLocation_ - origin_);
}

// Moves origin_ so that translationInView(view) returns translation from now on.
void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    origin_ = lastWindowLocation_ - vectorFrom(view, translation);
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    return vectorIn(view, velocity_);
}

void PanGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    origin_ = t.windowLocation;
    velocity_ = {};
    lastTime_ = t.timestamp;
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
    // This is the location from before this move, read before the base handler runs; a move of 6
    // points in 0.02 s gives 300 points per second.
    Point previous = lastWindowLocation_;
    GestureRecognizer::touchesMoved(t);
    double dt = t.timestamp - lastTime_;
    if (dt > 0)
        velocity_ = {(t.windowLocation.x - previous.x) / dt, (t.windowLocation.y - previous.y) / dt};
    lastTime_ = t.timestamp;
    if (state() == GestureState::Possible) {
        Point d = t.windowLocation - origin_;
        // The distance is measured from where the finger went down: a move of (6, 8) is exactly 10
        // and stays Possible, while (6, 9) is about 10.8 and begins.
        if (std::hypot(d.x, d.y) > kHysteresis)
            setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    // A finger lifted before passing the hysteresis fails the pan.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

} // namespace ui
