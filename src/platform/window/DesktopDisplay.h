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
    // Whether a Wayland display could be found at all: WAYLAND_DISPLAY is an absolute socket path, or
    // XDG_RUNTIME_DIR names the folder the socket is in.
    static bool waylandFindable();
};

} // namespace window
