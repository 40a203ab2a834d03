#pragma once

namespace ui {

enum class StatusBarStyle { Default, LightContent };
enum class StatusBarAnimation { None, Fade, Slide };

// The status bar over the application: its text style and whether it shows. Main thread only.
class StatusBar {
public:
    static constexpr double kHeight = 20;

    static StatusBarStyle style();
    static void setStyle(StatusBarStyle style, bool animated = false);
    static bool isHidden();
    static void setHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    // The last animation asked for (tests read how it was hidden or shown).
    static StatusBarAnimation lastAnimation();
    // Height taken at the top of the screen: kHeight, or 0 while hidden.
    static double height();

    static void reset();
};

} // namespace ui
