#pragma once

#include <atomic>
#include <memory>

namespace rt {

// The one clock of the process: wall time in seconds since 1970 with fraction. Timers, delayed calls,
// time-outs and animation completions all read it, so tests can swap in a ManualClock and step through time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual bool isManual() const { return false; }

    static void install(std::shared_ptr<Clock> clock); // nullptr restores the system clock
    static std::shared_ptr<Clock> current();
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// Time moves only when told to. Advance it through MainLoop::advance() so due timers run in order.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1700000000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    bool isManual() const override { return true; }
    void set(double t) { now_.store(t); }

private:
    std::atomic<double> now_;
};

// Seconds since 1970 on the installed clock.
double now();

// A time far enough ahead to mean "never" (a paused timer's next fire date).
constexpr double kDistantFuture = 64092211200.0;

} // namespace rt
