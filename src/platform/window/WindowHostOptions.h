#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace window {

// How the desktop window shows the phone's screen: its size in points and how many pixels a point takes.
struct WindowHostOptions {
    ui::Size size{375, 667};
    double scale = 2;
    std::string title = "OmbraTV";
    // Shown on the desktop; off for offscreen use (tests, screenshots).
    bool visible = true;
};

} // namespace window
