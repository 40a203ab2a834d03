#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace window {

// How the desktop window shows the phone's screen: its size in points and how many pixels a point takes.
struct WindowHostOptions {
    // A scale that fits the window to the display it opens on: the largest of 2, 1.5 and 1 at which all of it
    // shows (see WindowPlacement).
    static constexpr double kFitDisplay = 0;

    ui::Size size{375, 667};
    double scale = 2;
    std::string title = "OmbraTV";
    // Shown on the desktop; off for offscreen use (tests, screenshots).
    bool visible = true;
};

} // namespace window
