/*
 * Answers from environment variables whether a desktop session is announced through DISPLAY or
 * WAYLAND_DISPLAY, lists those set as text, and whether a Wayland socket can be found; an empty
 * variable counts as unset.
 */
#include "platform/window/DesktopDisplay.h"

#include <cstdlib>

namespace window {

namespace {

const char* setting(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

} // namespace

bool DesktopDisplay::announced() {
    return setting("DISPLAY") || setting("WAYLAND_DISPLAY");
}

std::string DesktopDisplay::description() {
    std::string out;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* v = setting(name)) {
            if (!out.empty())
                out += ", ";
            out += std::string(name) + "=" + v;
        }
    }
    return out;
}

bool DesktopDisplay::waylandFindable() {
    const char* socket = setting("WAYLAND_DISPLAY");
    const char* folder = setting("XDG_RUNTIME_DIR");
    // True for an absolute socket path, or for an absolute runtime folder even when
    // WAYLAND_DISPLAY is unset.
    return (socket && socket[0] == '/') || (folder && folder[0] == '/');
}

} // namespace window
