#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace ui {
class NavigationBar;
}

// A height kept for a navigation bar, for bars that must be taller or lower than the platform's: while one is
// stored, the bar's fitting size is the width of its superview by that height. Main thread only.
class NavigationBarCustomHeight {
public:
    static void setHeight(ui::NavigationBar& bar, double height);
    // Nothing until a height is stored for the bar.
    static std::optional<double> height(const ui::NavigationBar& bar);
    static ui::Size sizeThatFits(const ui::NavigationBar& bar, ui::Size size);
};
