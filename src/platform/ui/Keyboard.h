#pragma once

#include "platform/rt/Json.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"

namespace ui {

// The on-screen keyboard, as far as screens see it: it rises when a text input takes the focus and falls
// when the focus leaves every text input, announcing both through the notification centre. The userInfo
// holds "frameBegin" and "frameEnd" (screen coordinates, objects with x, y, width, height),
// "animationDuration" (seconds) and "animationCurve" (kCurve, the keyboard's own curve). A screen that moves
// with the keyboard animates with animationDuration() and animationTiming() of that userInfo.
class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "KeyboardDidHideNotification";
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    // The curve numbers: 0 ease in and out, 1 ease in, 2 ease out, 3 linear, 7 the keyboard's own.
    static constexpr int kCurve = 7;

    static bool isVisible();
    // Where the keyboard is (shown) or would be (hidden), in screen coordinates.
    static Rect frame();
    static Rect frameFrom(const rt::Json& userInfo, const char* key);
    // The duration (kAnimationDuration when missing) and timing a notification's userInfo gives; an unknown or
    // missing curve is the default timing.
    static double animationDuration(const rt::Json& userInfo);
    static TimingFunction animationTiming(const rt::Json& userInfo);

    // Called by text inputs.
    static void inputDidBeginEditing();
    // Hides the keyboard on the next turn of the loop unless another input has taken the focus by then.
    static void inputDidEndEditing();
    // Forgets the keyboard's state (between tests).
    static void reset();
};

} // namespace ui
