#pragma once

#include "platform/device/NetworkKind.h"

#include <memory>
#include <string>

namespace media {

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Watches whether a host can be reached and over which kind of network. The answer comes from the device's
// own network (no packet is sent): none means not reachable, a cellular kind means the mobile network, and
// any other kind counts as Wi-Fi. While its notifier runs, each change of the device's network kind is
// announced with kChangedNotification (object: the monitor; userInfo {"status", "kind"}) on the main thread.
// Main thread only.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static std::shared_ptr<Reachability> create(std::string hostName);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    const std::string& hostName() const { return host_; }
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return notifying_; }

    NetworkStatus currentReachabilityStatus() const;
    device::NetworkKind networkKind() const;

    static NetworkStatus statusOf(device::NetworkKind kind);

    static constexpr const char* kChangedNotification = "media.reachabilityChanged";

private:
    explicit Reachability(std::string hostName) : host_(std::move(hostName)) {}

    const std::string host_;
    bool notifying_ = false;
};

} // namespace media
