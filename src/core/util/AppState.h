#pragma once

#include <cstdint>
#include <functional>
#include <utility>

// The little application-wide state that screens all over the application share: the user's consent to play
// over a cellular network, and the rebuild of the reservation reminders, which the application installs at start
// (the screens that change a reservation ask for it; they do not know who schedules the reminders). Main thread
// only.
class AppState {
public:
    static AppState& shared();

    // Asked again after every launch: the answer lives only as long as the process.
    bool showNetworkWarning() const { return showNetworkWarning_; }
    void setShowNetworkWarning(bool accepted) { showNetworkWarning_ = accepted; }

    // Schedules the reminders again from the reservations in the database; nothing (and a line in the log)
    // while no rebuild is installed.
    void rebuildReminders();
    void setReminderRebuild(std::function<void()> rebuild) { reminderRebuild_ = std::move(rebuild); }
    bool hasReminderRebuild() const { return static_cast<bool>(reminderRebuild_); }

    // The state a launch finds: no consent yet. What start-up installs stays.
    void resetForLaunch() { showNetworkWarning_ = false; }

private:
    AppState() = default;

    bool showNetworkWarning_ = false;
    std::function<void()> reminderRebuild_;
};
