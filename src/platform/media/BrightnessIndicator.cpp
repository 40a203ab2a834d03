/*
 * Mirrors the screen brightness as overlay state: each brightness notification sets the level,
 * makes the overlay visible and arms a timer that hides it again.
 */
#include "platform/media/BrightnessIndicator.h"

#include "platform/media/ScreenBrightness.h"
#include "platform/rt/NotificationCenter.h"

namespace media {

BrightnessIndicator& BrightnessIndicator::shared() {
    static BrightnessIndicator indicator;
    return indicator;
}

// Starts from the current brightness so level() holds a real value before any change; a
// notification without "value" keeps the last level.
BrightnessIndicator::BrightnessIndicator() : level_(ScreenBrightness::shared().value()) {
    rt::NotificationCenter::instance().addObserver(
        this, ScreenBrightness::kDidChangeNotification,
        [this](const rt::Notification& note) { show(note.userInfo.value("value", level_)); });
}

void BrightnessIndicator::show(double level) {
    level_ = level;
    visible_ = true;
    // Assigning the new timer releases the one armed by the previous change.
    hideTimer_ = rt::Timer::create(kShowSeconds, false, [this] { visible_ = false; });
}

void BrightnessIndicator::resetForTesting() {
    hideTimer_.reset();
    visible_ = false;
    level_ = ScreenBrightness::shared().value();
}

} // namespace media
