#pragma once

#include "platform/ui/Geometry.h"

namespace ui {

// The phone's main screen: a 375 x 667 point portrait screen at scale 2 unless a test or the demo says
// otherwise. Main thread only.
class Screen {
public:
    static constexpr double kDefaultScale = 2;

    static Rect bounds();
    static double scale();
    static void configure(Size size, double scale);
    static void reset();
};

} // namespace ui
