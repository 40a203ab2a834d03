/*
 * Stores one clamped level under a mutex and, on a real change, posts its notification to the main
 * loop after releasing the lock.
 */
#include "platform/media/DeviceLevel.h"

#include "platform/rt/MainLoop.h"
#include "platform/rt/MutexLock.h"
#include "platform/rt/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace media {

DeviceLevel::DeviceLevel(std::string notificationName, double initial)
    : name_(std::move(notificationName)), value_(std::clamp(initial, 0.0, 1.0)) {}

double DeviceLevel::value() const {
    rt::MutexLock lock(mutex_);
    return value_;
}

void DeviceLevel::setValue(double value) {
    // NaN is dropped: clamping cannot bound it and it never compares equal, so it would otherwise
    // announce on every call.
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    {
        rt::MutexLock lock(mutex_);
        // Compared after clamping: 1.3 when the level is already 1.0 changes nothing and announces
        // nothing.
        if (value == value_)
            return;
        value_ = value;
    }
    // Name and value are copied into the task, so it never reads this object.
    rt::postToMain([name = name_, value] { rt::NotificationCenter::instance().post(name, {{"value", value}}); });
}

void DeviceLevel::resetForTesting(double value) {
    rt::MutexLock lock(mutex_);
    value_ = std::clamp(value, 0.0, 1.0);
}

} // namespace media
