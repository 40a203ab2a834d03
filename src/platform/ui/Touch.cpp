/*
 * Converts a touch's stored window locations into a view's coordinates, or returns window
 * coordinates when no view is given.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

Point Touch::locationIn(const View* v) const {
    return v ? v->convertPointFromWindow(windowLocation) : windowLocation;
}

Point Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFromWindow(previousWindowLocation) : previousWindowLocation;
}

} // namespace ui
