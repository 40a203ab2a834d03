/*
 * Models the keyboard as one visible flag plus a fixed-height frame along the bottom of the
 * screen. Text inputs call inputDidBeginEditing, which announces showing at once, and
 * inputDidEndEditing, which waits one turn of the loop and announces hiding only if no first
 * responder remains. Each announcement posts a will and a did notification carrying the same
 * userInfo, and the flag flips between the two posts. The static readers decode that userInfo for
 * screens.
 */
#include "platform/ui/Keyboard.h"

#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

namespace {
bool& visible() {
    static bool shown = false;
    return shown;
}

rt::Json rectJson(const Rect& r) {
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

// The frame sits just below the screen: on a 480-point-tall screen it has y 480 and height 216.
Rect hiddenFrame() {
    Rect s = Screen::bounds();
    return {0, s.maxY(), s.width(), Keyboard::kHeight};
}

void announce(bool show) {
    // Shown: it moves from below the screen up to the bottom edge. Hidden: it moves from the shown
    // frame, read while the flag is still set, back down.
    Rect from = show ? hiddenFrame() : Keyboard::frame();
    // On a 320x480 screen the shown frame is (0, 264, 320, 216).
    Rect to = show ? Rect{0, Screen::bounds().maxY() - Keyboard::kHeight, Screen::bounds().width(), Keyboard::kHeight}
                   : hiddenFrame();
    rt::Json info = {{"frameBegin", rectJson(from)},
                     {"frameEnd", rectJson(to)},
                     {"animationDuration", Keyboard::kAnimationDuration},
                     {"animationCurve", Keyboard::kCurve}};
    auto& center = rt::NotificationCenter::instance();
    center.post(show ? Keyboard::kWillShowNotification : Keyboard::kWillHideNotification, info);
    // The flag is set between the two posts, so will observers still see the old state through
    // isVisible and frame, and did observers see the new one.
    visible() = show;
    center.post(show ? Keyboard::kDidShowNotification : Keyboard::kDidHideNotification, info);
}
} // namespace

bool Keyboard::isVisible() {
    return visible();
}

Rect Keyboard::frame() {
    if (!visible())
        return hiddenFrame();
    Rect s = Screen::bounds();
    return {0, s.maxY() - kHeight, s.width(), kHeight};
}

Rect Keyboard::frameFrom(const rt::Json& info, const char* key) {
    // A missing or malformed entry gives an empty rect; a missing or non-numeric field inside it
    // gives 0.
    if (!info.is_object() || !info.contains(key) || !info[key].is_object())
        return {};
    const auto& r = info[key];
    auto num = [&](const char* k) { return r.contains(k) && r[k].is_number() ? r[k].get<double>() : 0.0; };
    return {num("x"), num("y"), num("width"), num("height")};
}

double Keyboard::animationDuration(const rt::Json& info) {
    if (info.is_object() && info.contains("animationDuration") && info["animationDuration"].is_number())
        return std::max(0.0, info["animationDuration"].get<double>());
    return kAnimationDuration;
}

TimingFunction Keyboard::animationTiming(const rt::Json& info) {
    // Only integer curves are read; a fractional curve number gives the default timing.
    if (!info.is_object() || !info.contains("animationCurve") || !info["animationCurve"].is_number_integer())
        return TimingFunction::Default;
    switch (info["animationCurve"].get<int64_t>()) {
    case 0:
        return TimingFunction::EaseInEaseOut;
    case 1:
        return TimingFunction::EaseIn;
    case 2:
        return TimingFunction::EaseOut;
    case 3:
        return TimingFunction::Linear;
    // kCurve is 7, outside 0 to 3, so it cannot clash with the other case labels.
    case kCurve:
        return TimingFunction::Keyboard;
    default:
        return TimingFunction::Default;
    }
}

void Keyboard::inputDidBeginEditing() {
    // The keyboard is announced every time, even when already visible, so a second input taking
    // the focus posts the pair again.
    announce(true);
}

void Keyboard::inputDidEndEditing() {
    rt::postToMain([] {
        // Waiting a turn means that when focus passes from one input to another within that turn,
        // the keyboard is not lowered; when it is already hidden, nothing is posted.
        if (!visible() || Responder::firstResponder())
            return;
        announce(false);
    });
}

void Keyboard::reset() {
    // No notifications are posted; only the flag is forgotten.
    visible() = false;
}

} // namespace ui
