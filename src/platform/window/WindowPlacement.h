#pragma once

#include "platform/ui/Geometry.h"

namespace window {

// Where the desktop window goes and how large it is: the phone's screen at a scale, centred on a display's
// usable area (the desktop's panels left out) below the room its title bar takes. Pure arithmetic in pixels.
struct WindowPlacement {
    // Room for the window manager's title bar above the window: its real height is not known before the window
    // is up; a common one takes about 32 pixels.
    static constexpr int kTitleBarRoom = 32;

    double scale = 1;
    int x = 0, y = 0;
    int width = 0, height = 0;

    // The largest of 2, 1.5 and 1 at which the whole screen of `points` fits `usable` with room for a title
    // bar; 1 when none does.
    static double fittingScale(ui::Size points, ui::Size usable);
    // The window at `scale` (fittingScale when it is 0) centred on `usable` below the title bar's room. A window
    // larger than the area keeps its top-left corner on it, so its top and title bar stay reachable.
    static WindowPlacement onDisplay(ui::Size points, double scale, ui::Rect usable);
};

} // namespace window
