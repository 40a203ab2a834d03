/*
 * A process-wide source holds an optional override fix and weak pointers to running services.
 * setFix replaces the fix and posts a report to each running service. currentFix falls back to two
 * user-defaults settings. Each service has a generation counter that start and stop bump, and
 * every posted report carries the generation it was posted for, so a report queued before a stop
 * or restart does nothing.
 */
#include "platform/svc/LocationService.h"

#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/store/UserDefaults.h"

#include <algorithm>
#include <vector>

namespace svc {

namespace {
struct FixSource {
    bool overridden = false;
    std::optional<Coordinate> fix;
    std::vector<std::weak_ptr<LocationService>> running;
};
FixSource& source() {
    static FixSource s;
    return s;
}
} // namespace

std::shared_ptr<LocationService> LocationService::create() {
    // The constructor is private so every service is owned by a shared_ptr; without one,
    // weak_from_this in start() would be empty.
    return std::shared_ptr<LocationService>(new LocationService());
}

LocationService::~LocationService() {
    // Inside the destructor this service's own weak pointer is already expired, so sweeping
    // expired entries also removes it.
    std::erase_if(source().running, [](const std::weak_ptr<LocationService>& w) { return w.expired(); });
}

void LocationService::start() {
    if (running_)
        return;
    running_ = true;
    // Example: start gives generation 1 and posts report(1). stop bumps it to 2, and a new start
    // gives 3, so the still-queued report(1) fails the check.
    uint64_t generation = ++generation_;
    source().running.push_back(weak_from_this());
    rt::postToMain(rt::weakCallback(this, [generation](auto self) { self->report(generation); }));
}

void LocationService::stop() {
    if (!running_)
        return;
    running_ = false;
    ++generation_;
    auto* self = this;
    // Expired entries are dropped along with this service's own.
    std::erase_if(source().running, [self](const std::weak_ptr<LocationService>& w) {
        auto s = w.lock();
        return !s || s.get() == self;
    });
    rt::postToMain(rt::weakCallback(this, [](auto self) {
        if (auto delegate = self->delegate_.lock())
            delegate->didStopLocating();
    }));
}

void LocationService::report(uint64_t generation) {
    if (!running_ || generation != generation_)
        return;
    auto delegate = delegate_.lock();
    auto fix = currentFix();
    if (!fix) {
        if (delegate)
            delegate->didFailToLocate("location services are off or not allowed");
        return;
    }
    // Each report carries a fixed accuracy of 65 metres and the current time.
    location_ = Location{*fix, 65.0, rt::now()};
    if (delegate)
        delegate->didUpdateUserLocation(*location_);
}

void LocationService::setFix(std::optional<Coordinate> fix) {
    source().overridden = true;
    source().fix = fix;
    for (auto& weak : source().running) {
        if (auto service = weak.lock()) {
            // The generation is captured at posting, so a later stop or restart turns this report
            // into a no-op.
            uint64_t generation = service->generation_;
            rt::postToMain([weak, generation] {
                if (auto self = weak.lock())
                    self->report(generation);
            });
        }
    }
}

void LocationService::clearFix() {
    source().overridden = false;
    // Running services are not told; they read the settings again only on their next start.
    source().fix.reset();
}

std::optional<Coordinate> LocationService::currentFix() {
    if (source().overridden)
        return source().fix;
    auto& defaults = store::UserDefaults::standard();
    // Both settings are required; with only one of them there is no fix and the delegate hears a
    // failure.
    if (!defaults.has(kLatitudeSetting) || !defaults.has(kLongitudeSetting))
        return std::nullopt;
    return Coordinate{defaults.real(kLatitudeSetting), defaults.real(kLongitudeSetting)};
}

} // namespace svc
