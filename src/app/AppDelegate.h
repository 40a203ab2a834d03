#pragma once

#include <cstdint>
#include <memory>

namespace ui {
class Window;
}

// The application delegate and the little state that screens all over the application reach through it:
// the one window and the flag that the user accepted playback over a cellular network. Main thread only.
class AppDelegate {
public:
    static AppDelegate& instance();

    std::shared_ptr<ui::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

    // Asked again after every launch: the answer lives only as long as the process.
    bool showNetworkWarning() const { return showNetworkWarning_; }
    void setShowNetworkWarning(bool accepted) { showNetworkWarning_ = accepted; }

    // Throws every scheduled reminder away and schedules one for each reservation in the database that has not
    // started yet. Rebuilds may overlap: only the newest one applies, clearing and scheduling in one main-queue
    // step, so no reminder is ever scheduled twice. Main thread.
    void registerLocalNotifications();

    // Puts the shared state back to how a launch finds it (a fresh launch in tests).
    void resetForLaunch();

private:
    AppDelegate() = default;

    std::shared_ptr<ui::Window> window_;
    bool showNetworkWarning_ = false;
    uint64_t reminderRebuild_ = 0; // the newest rebuild; older ones drop their result
};
