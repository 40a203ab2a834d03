/*
 * Keeps scheduled notifications as entries, each owning a one-shot timer and a unique id. When a
 * timer fires, fire() finds its entry by id, removes it and delivers the notification. Delivery
 * logs the alert text, then hands the notification to the delegate if the application is active,
 * or otherwise stores it among the delivered ones and sets the badge. fire() ignores an id whose
 * entry is gone, so a cancelled notification is never delivered.
 */
#include "platform/svc/LocalNotifications.h"

#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/svc/Application.h"

#include <algorithm>

namespace svc {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications center;
    return center;
}

bool LocalNotifications::schedule(LocalNotification notification) {
    double delay = notification.fireDate - rt::now();
    // A fireDate equal to now gives a delay of 0 and is refused. With kLimit 64, the 65th pending
    // notification is refused.
    if (delay <= 0 || entries_.size() >= kLimit)
        return false;
    // Timers hold a counter id rather than a vector index, because erasing entries shifts the
    // indexes while timers still wait.
    uint64_t id = nextId_++;
    auto timer = rt::Timer::create(delay, false, [this, id] { fire(id); });
    entries_.push_back(Entry{id, std::move(notification), std::move(timer)});
    return true;
}

void LocalNotifications::presentNow(const LocalNotification& notification) {
    deliver(notification);
}

std::vector<LocalNotification> LocalNotifications::scheduled() const {
    std::vector<const Entry*> sorted;
    for (auto& e : entries_)
        sorted.push_back(&e);
    // A stable sort keeps scheduling order among equal fire dates, since entries_ is only appended
    // to and erasing keeps its order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
        return a->notification.fireDate < b->notification.fireDate;
    });
    std::vector<LocalNotification> out;
    for (auto* e : sorted)
        out.push_back(e->notification);
    return out;
}

void LocalNotifications::cancelAll() {
    entries_.clear();
}

size_t LocalNotifications::cancel(const std::string& identifier) {
    // Returns how many entries matched; 0 when none did.
    return std::erase_if(entries_, [&](const Entry& e) { return e.notification.identifier == identifier; });
}

void LocalNotifications::removeDelivered(const LocalNotification& notification) {
    // Matches on date, identifier, body and userInfo. Only the first match is removed, so of two
    // identical deliveries one stays.
    auto it = std::find_if(delivered_.begin(), delivered_.end(), [&](const LocalNotification& d) {
        return d.fireDate == notification.fireDate && d.identifier == notification.identifier &&
               d.alertBody == notification.alertBody && d.userInfo == notification.userInfo;
    });
    if (it != delivered_.end())
        delivered_.erase(it);
}

void LocalNotifications::reset() {
    entries_.clear();
    delivered_.clear();
}

void LocalNotifications::fire(uint64_t id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end())
        return;
    // Moved out first because erasing the entry destroys it.
    LocalNotification notification = std::move(it->notification);
    entries_.erase(it); // destroys the timer that is calling us; the main loop holds its closure meanwhile
    deliver(notification);
}

void LocalNotifications::deliver(const LocalNotification& notification) {
    // What the phone's banner would say; without a window nothing else shows that it came.
    OMBRA_LOG("{}", notification.alertBody);
    auto& app = Application::shared();
    if (app.state() == Application::State::Active) {
        if (auto delegate = app.delegate())
            delegate->didReceiveLocalNotification(notification);
        return;
    }
    delivered_.push_back(notification);
    // A zero or negative badge number leaves the current badge unchanged.
    if (notification.applicationIconBadgeNumber > 0)
        app.setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
}

} // namespace svc
