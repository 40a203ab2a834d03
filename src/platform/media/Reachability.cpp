/*
 * Maps the device's network kind to a reachability status. While the notifier runs, it re-posts
 * each device network change as this monitor's own notification. The host name is stored but plays
 * no part in the answer.
 */
#include "platform/media/Reachability.h"

#include "platform/device/Device.h"
#include "platform/rt/NotificationCenter.h"

namespace media {

std::shared_ptr<Reachability> Reachability::create(std::string hostName) {
    return std::shared_ptr<Reachability>(new Reachability(std::move(hostName)));
}

Reachability::~Reachability() {
    rt::NotificationCenter::instance().removeObserver(this);
}

NetworkStatus Reachability::statusOf(device::NetworkKind kind) {
    if (kind == device::NetworkKind::None)
        return NetworkStatus::NotReachable;
    return device::isCellular(kind) ? NetworkStatus::ReachableViaWWAN : NetworkStatus::ReachableViaWiFi;
}

device::NetworkKind Reachability::networkKind() const {
    return device::Device::networkKind();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    return statusOf(networkKind());
}

bool Reachability::startNotifier() {
    if (notifying_)
        return true;
    notifying_ = true;
    // shared_from_this requires the monitor to be held by a shared_ptr, as create makes it; the
    // weak owner lets the registration lapse once the monitor dies.
    std::weak_ptr<const void> owner = shared_from_this();
    rt::NotificationCenter::instance().addObserver(
        owner, device::Device::kNetworkChangedNotification, [this](const rt::Notification& note) {
            // The kind comes from the notification, or from asking the device when the key is
            // missing.
            auto kind = device::NetworkKind(note.userInfo.value("kind", int(networkKind())));
            rt::NotificationCenter::instance().post(kChangedNotification,
                                                    {{"status", int(statusOf(kind))}, {"kind", int(kind)}}, this);
        });
    return true;
}

void Reachability::stopNotifier() {
    notifying_ = false;
    rt::NotificationCenter::instance().removeObserver(this);
}

} // namespace media
