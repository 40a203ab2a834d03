#pragma once

#include <string>

namespace window {

// The display the desktop announces to its programs (X11's DISPLAY, Wayland's WAYLAND_DISPLAY).
class DesktopDisplay {
public:
    // True when either is set: a window is expected to open.
    static bool announced();
    // What was announced, as a person would type it ("DISPLAY=:0", both names when both are set); empty when
    // nothing was.
    static std::string description();
};

} // namespace window
