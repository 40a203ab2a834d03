#pragma once

#include "platform/rt/Timer.h"

#include <memory>

namespace media {

// The overlay that shows the screen brightness while it changes: it appears with each change of the
// brightness and hides kShowSeconds after the last one. It starts watching when it is first asked for, so
// a screen that will change the brightness fetches it beforehand. Main thread only.
class BrightnessIndicator {
public:
    static BrightnessIndicator& shared();

    bool isVisible() const { return visible_; }
    double level() const { return level_; }

    static constexpr double kShowSeconds = 1.0;

    // Test hook: hidden, no pending hide.
    void resetForTesting();

private:
    BrightnessIndicator();
    void show(double level);

    bool visible_ = false;
    double level_ = 0;
    std::unique_ptr<rt::Timer> hideTimer_;
};

} // namespace media
