#pragma once

#include "platform/window/WindowHostOptions.h"

#include <string>

namespace window {

// True when the desktop has a display to open a window on (X11 or Wayland).
bool displayAvailable();

// Runs the main loop with the key window shown in a desktop window until the window closes or the loop is
// quit (a signal). When no window can be opened it says why and runs the loop headless, as before. Returns
// false only in that case.
bool runWindowHost(const WindowHostOptions& options, std::string* error = nullptr);

} // namespace window
