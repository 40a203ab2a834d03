/*
 * Works out the pixel size and screen position of the host window in a display's usable area. A
 * scale that is not above zero is replaced by fittingScale's choice: 2, then 1.5, else 1. The
 * window is then centred in the room left below kTitleBarRoom. When it is larger than that room,
 * it starts at the room's top-left corner.
 */
#include "platform/window/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace window {

namespace {

int pixels(double points, double scale) {
    return static_cast<int>(std::lround(points * scale));
}

} // namespace

double WindowPlacement::fittingScale(ui::Size points, ui::Size usable) {
    // At 2, 667 points need 1334 pixels plus the title-bar room; at 1.5 they need 1001, since
    // lround rounds 1000.5 up.
    for (double scale : {2.0, 1.5}) {
        if (pixels(points.width, scale) <= usable.width &&
            pixels(points.height, scale) + kTitleBarRoom <= usable.height)
            return scale;
    }
    return 1;
}

WindowPlacement WindowPlacement::onDisplay(ui::Size points, double scale, ui::Rect usable) {
    WindowPlacement p;
    p.scale = scale > 0 ? scale : fittingScale(points, usable.size);
    p.width = pixels(points.width, p.scale);
    p.height = pixels(points.height, p.scale);
    const int left = static_cast<int>(usable.x()), top = static_cast<int>(usable.y()) + kTitleBarRoom;
    const int roomW = static_cast<int>(usable.width()), roomH = static_cast<int>(usable.height()) - kTitleBarRoom;
    // max(0, …) keeps a window larger than the room from starting left of or above it.
    p.x = left + std::max(0, (roomW - p.width) / 2);
    p.y = top + std::max(0, (roomH - p.height) / 2);
    return p;
}

} // namespace window
