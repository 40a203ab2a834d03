#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace svc {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

struct Location {
    Coordinate coordinate;
    double horizontalAccuracy = 0; // metres
    double timestamp = 0;          // seconds since 1970
};

class LocationServiceDelegate {
public:
    virtual ~LocationServiceDelegate() = default;
    virtual void didUpdateUserLocation(const Location&) {}
    virtual void didStopLocating() {}
    virtual void didFailToLocate(const std::string& /*error*/) {}
};

// The device's position. There is no receiver here: the fix comes from the settings "svc.location.latitude" and
// "svc.location.longitude" (user defaults) or from setFix (the command's settings file, the tour, tests). Every
// report reaches the delegate later on the main queue, never inside start() or stop(); a running service also
// hears of every new fix. Main thread only.
class LocationService : public std::enable_shared_from_this<LocationService> {
public:
    static std::shared_ptr<LocationService> create();
    ~LocationService();

    void setDelegate(std::weak_ptr<LocationServiceDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationServiceDelegate> delegate() const { return delegate_.lock(); }

    void start();
    void stop();
    bool isRunning() const { return running_; }
    // Nothing before the first fix of this service.
    const std::optional<Location>& userLocation() const { return location_; }

    // The fix every service sees; nothing means "no permission" (services report a failure). Overrides the
    // settings until clearFix().
    static void setFix(std::optional<Coordinate> fix);
    static void clearFix();
    static std::optional<Coordinate> currentFix();

    static constexpr const char* kLatitudeSetting = "svc.location.latitude";
    static constexpr const char* kLongitudeSetting = "svc.location.longitude";

private:
    LocationService() = default;
    void report(uint64_t generation);

    std::weak_ptr<LocationServiceDelegate> delegate_;
    std::optional<Location> location_;
    bool running_ = false;
    uint64_t generation_ = 0;
};

} // namespace svc
