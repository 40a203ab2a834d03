/*
 * Holds the screen's size and scale in one static record; configure replaces both, turning a
 * non-positive scale into 1, and reset restores the defaults.
 */
#include "platform/ui/Screen.h"

namespace ui {

namespace {
struct ScreenFacts {
    Size size{375, 667};
    double scale = Screen::kDefaultScale;
};
ScreenFacts& facts() {
    static ScreenFacts f;
    return f;
}
} // namespace

Rect Screen::bounds() {
    return {{0, 0}, facts().size};
}
double Screen::scale() {
    return facts().scale;
}
void Screen::configure(Size size, double scale) {
    facts() = {size, scale > 0 ? scale : 1};
}
void Screen::reset() {
    facts() = {};
}

} // namespace ui
