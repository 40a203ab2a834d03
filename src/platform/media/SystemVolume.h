#pragma once

#include "platform/media/DeviceLevel.h"

namespace media {

// The device's output volume. Tests move it as the hardware buttons would, with setValue.
struct SystemVolume {
    static constexpr const char* kDidChangeNotification = "media.systemVolumeDidChange";
    static DeviceLevel& shared() {
        static DeviceLevel level(kDidChangeNotification, 0.5);
        return level;
    }
};

} // namespace media
