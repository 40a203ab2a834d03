#pragma once

#include "platform/rt/Mutex.h"
#include "platform/rt/ThreadSafety.h"

#include <string>

namespace media {

// A device setting that runs from 0 to 1 (the output volume, the screen's brightness). Values are clamped; a
// change is announced under the level's notification name (userInfo {"value"}), later on the main thread,
// never inside the call that made it. Safe from any thread.
class DeviceLevel {
public:
    DeviceLevel(std::string notificationName, double initial);
    DeviceLevel(const DeviceLevel&) = delete;
    DeviceLevel& operator=(const DeviceLevel&) = delete;

    double value() const;
    void setValue(double value);
    const std::string& notificationName() const { return name_; }

    // Test hook: back to a known level without an announcement.
    void resetForTesting(double value = 0.5);

private:
    const std::string name_;
    mutable rt::Mutex mutex_;
    double value_ OMBRA_GUARDED_BY(mutex_);
};

} // namespace media
