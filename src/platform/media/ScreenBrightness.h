/*
 * One process-wide level for the main screen's brightness, starting at 0.5 and announcing changes
 * under its own name.
 */
#pragma once

#include "platform/media/DeviceLevel.h"

namespace media {

// The main screen's brightness.
struct ScreenBrightness {
    static constexpr const char* kDidChangeNotification = "media.screenBrightnessDidChange";
    static DeviceLevel& shared() {
        static DeviceLevel level(kDidChangeNotification, 0.5);
        return level;
    }
};

} // namespace media
