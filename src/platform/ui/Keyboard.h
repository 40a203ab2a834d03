#pragma once

#include "platform/rt/Json.h"
#include "platform/ui/Geometry.h"

namespace ui {

// The on-screen keyboard, as far as screens see it: it rises when a text input takes the focus and falls
// when the focus leaves every text input, announcing both through the notification centre. The userInfo
// holds "frameBegin" and "frameEnd" (screen coordinates, objects with x, y, width, height),
// "animationDuration" (seconds) and "animationCurve" (7, the keyboard's own curve).
class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "KeyboardDidHideNotification";
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    static bool isVisible();
    // Where the keyboard is (shown) or would be (hidden), in screen coordinates.
    static Rect frame();
    static Rect frameFrom(const rt::Json& userInfo, const char* key);

    // Called by text inputs.
    static void inputDidBeginEditing();
    // Hides the keyboard on the next turn of the loop unless another input has taken the focus by then.
    static void inputDidEndEditing();
    // Forgets the keyboard's state (between tests).
    static void reset();
};

} // namespace ui
