#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen. Locations are kept in window coordinates and converted on request.
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point windowLocation;
    Point previousWindowLocation;
    int tapCount = 1;
    double timestamp = 0;
    std::weak_ptr<View> view; // the view hit when the touch began

    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
};

} // namespace ui
