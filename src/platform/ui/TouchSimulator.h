#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/SwipeGestureRecognizer.h"

#include <memory>

namespace ui {

class TouchDispatcher;
class View;

// Touches a view tree as a user would, for tests and demos: by a point in the root's coordinates or by a
// view (its centre). Time passes on the installed clock through the main loop, so timers (double-tap
// waits, long presses) run as they would. A single tap that waits for a double tap to fail fires only after
// the wait: advance the loop past it (0.35 s).
class TouchSimulator {
public:
    explicit TouchSimulator(const std::shared_ptr<View>& root);

    // Finger down and up 0.05 s later. Returns the view that was hit.
    std::shared_ptr<View> tap(Point point);
    // At the centre of a view; nothing when the view is not in the root's tree.
    std::shared_ptr<View> tap(const std::shared_ptr<View>& view);
    // Two taps 0.1 s apart.
    void doubleTap(Point point);
    // Finger held for `seconds`, then lifted.
    void longPress(Point point, double seconds = 1.0);
    // Finger down at `from`, moved in `steps` even steps to `to` over `seconds`, lifted.
    void pan(Point from, Point to, int steps = 10, double seconds = 0.3);
    // A quick 100-point stroke.
    void swipe(Point from, SwipeDirection direction, double distance = 100);

    // The parts, for gestures of one's own.
    std::shared_ptr<View> down(Point point);
    void move(Point point);
    void up();
    void cancel();
    void wait(double seconds);

    Point centreOf(const View& view) const;
    const std::shared_ptr<TouchDispatcher>& dispatcher() const { return dispatcher_; }

private:
    std::weak_ptr<View> root_;
    std::shared_ptr<TouchDispatcher> dispatcher_;
    Point last_;
};

} // namespace ui
