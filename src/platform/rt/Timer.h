#pragma once

#include "platform/rt/MainLoop.h"

#include <functional>
#include <memory>

namespace rt {

// A timer on the main loop, owned by whoever holds it: destroying or invalidating it means it never fires
// again, so a screen that holds its timers can never be called after it is gone.
class Timer {
public:
    // Schedules the first fire `interval` seconds from now.
    static std::unique_ptr<Timer> create(double interval, bool repeats, std::function<void()> fn);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;

    // Runs the action once now without moving the schedule (a one-shot timer is then spent).
    void fire();

    // Absolute clock time of the next fire; kDistantFuture pauses a repeating timer.
    void setFireDate(double time);
    double fireDate() const;
    void pause();
    void resumeAfter(double delay);

    double interval() const;
    bool repeats() const;

private:
    Timer() = default;
    std::shared_ptr<MainLoop::TimerEntry> entry_;
};

} // namespace rt
