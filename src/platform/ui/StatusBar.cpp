/*
 * Process-wide status bar settings are kept in one lazily built static State. The setters only
 * record values, height() derives from the hidden flag, and reset() restores the defaults.
 */
#include "platform/ui/StatusBar.h"

namespace ui {

namespace {
struct State {
    StatusBarStyle style = StatusBarStyle::Default;
    bool hidden = false;
    StatusBarAnimation animation = StatusBarAnimation::None;
};
State& state() {
    static State s;
    return s;
}
} // namespace

StatusBarStyle StatusBar::style() {
    return state().style;
}
// The animated flag is ignored; only the style is stored.
void StatusBar::setStyle(StatusBarStyle style, bool) {
    state().style = style;
}
bool StatusBar::isHidden() {
    return state().hidden;
}
void StatusBar::setHidden(bool hidden, StatusBarAnimation animation) {
    state().hidden = hidden;
    state().animation = animation;
}
StatusBarAnimation StatusBar::lastAnimation() {
    return state().animation;
}
double StatusBar::height() {
    return state().hidden ? 0 : kHeight;
}
// Puts back the default style, shown bar and no animation.
void StatusBar::reset() {
    state() = State{};
}

} // namespace ui
