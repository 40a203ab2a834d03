#pragma once

#include "platform/rt/Timer.h"
#include "platform/svc/LocalNotification.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace svc {

// The system's schedule of local notifications. Each fires when the clock reaches its date: in front it goes
// straight to the application delegate; otherwise it waits among the delivered notifications, sets the icon's
// badge, and reaches the delegate when the user opens it (Application::openLocalNotification). Either way its
// text goes to the console, as the phone's banner would show it. Main thread only.
class LocalNotifications {
public:
    static constexpr size_t kLimit = 64;
    static LocalNotifications& shared();

    // Refuses a date that is not in the future and anything beyond kLimit scheduled notifications.
    bool schedule(LocalNotification notification);
    // Fires at once, whatever its date.
    void presentNow(const LocalNotification& notification);

    std::vector<LocalNotification> scheduled() const; // by fire date, then by order of scheduling
    void cancelAll();
    size_t cancel(const std::string& identifier);

    const std::vector<LocalNotification>& delivered() const { return delivered_; }
    void removeAllDelivered() { delivered_.clear(); }
    void removeDelivered(const LocalNotification& notification);

    void reset();

private:
    struct Entry {
        uint64_t id;
        LocalNotification notification;
        std::unique_ptr<rt::Timer> timer;
    };
    LocalNotifications() = default;
    void fire(uint64_t id);
    void deliver(const LocalNotification& notification);

    std::vector<Entry> entries_;
    std::vector<LocalNotification> delivered_;
    uint64_t nextId_ = 1;
};

} // namespace svc
