/*
 * Drives a TouchDispatcher made for the root with scripted finger actions, and moves the main
 * loop's clock between them so timers fire as they would under a real finger. Tap, double tap,
 * long press, pan and swipe are built only from down, move, up and wait, so each goes through the
 * same dispatcher sequence in the same order.
 */
#include "platform/ui/TouchSimulator.h"

#include "platform/rt/MainLoop.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/View.h"

namespace ui {

TouchSimulator::TouchSimulator(const std::shared_ptr<View>& root)
    : root_(root), dispatcher_(TouchDispatcher::create(root)) {}

void TouchSimulator::wait(double seconds) {
    rt::MainLoop::instance().advance(seconds);
}

std::shared_ptr<View> TouchSimulator::down(Point p) {
    // Pending main-loop work runs before the finger lands, so the hit test sees settled views and
    // state.
    rt::MainLoop::instance().runUntilIdle();
    last_ = p;
    return dispatcher_->touchDown(p);
}

void TouchSimulator::move(Point p) {
    last_ = p;
    dispatcher_->touchMove(p);
}

void TouchSimulator::up() {
    dispatcher_->touchUp();
    // Work posted while the touch ended, such as recogniser callbacks, runs before the caller
    // checks its results.
    rt::MainLoop::instance().runUntilIdle();
}

void TouchSimulator::cancel() {
    dispatcher_->touchCancel();
}

std::shared_ptr<View> TouchSimulator::tap(Point p) {
    auto hit = down(p);
    wait(0.05);
    up();
    return hit;
}

Point TouchSimulator::centreOf(const View& view) const {
    auto root = root_.lock();
    Rect b = view.bounds();
    return view.convertPoint(b.center(), root.get());
}

std::shared_ptr<View> TouchSimulator::tap(const std::shared_ptr<View>& view) {
    auto root = root_.lock();
    // A null view, a freed root or a view outside the root's tree is not tapped at all; layout
    // runs first so the centre comes from current frames.
    if (!view || !root || !view->isDescendantOf(root.get()))
        return nullptr;
    root->layoutIfNeeded();
    return tap(centreOf(*view));
}

void TouchSimulator::doubleTap(Point p) {
    tap(p);
    wait(0.1);
    tap(p);
}

void TouchSimulator::longPress(Point p, double seconds) {
    down(p);
    wait(seconds);
    up();
}

void TouchSimulator::pan(Point from, Point to, int steps, double seconds) {
    if (steps < 1)
        steps = 1;
    down(from);
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        // t grows by 1/steps each step: with steps 4 from x 0 to x 100 the moves land on 25, 50,
        // 75 and 100, so the last move always reaches `to` exactly.
        double t = double(i) / steps;
        move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    up();
}

void TouchSimulator::swipe(Point from, SwipeDirection direction, double distance) {
    Point to = from;
    switch (direction) {
    case SwipeRight:
        to.x += distance;
        break;
    case SwipeLeft:
        to.x -= distance;
        break;
    case SwipeUp:
        to.y -= distance;
        break;
    case SwipeDown:
        to.y += distance;
        break;
    }
    pan(from, to, 5, 0.15);
}

} // namespace ui
