#pragma once

#include <cstddef>
#include <mutex>

namespace rt {

// Bounds how many console lines something outside can cause: a number of events in each period is logged, the
// rest are only counted, and the count is told once when the next period begins. Safe on any thread; periods
// follow the process clock.
class LogBudget {
public:
    LogBudget(size_t perPeriod, double periodSeconds) : perPeriod_(perPeriod), period_(periodSeconds) {}

    // Whether one more event may be logged now. When this event opens a new period after events went unlogged,
    // *heldBack gets their number (else 0), for one line that says so.
    bool admit(size_t* heldBack);

private:
    std::mutex mutex_;
    const size_t perPeriod_;
    const double period_;
    double periodStart_ = 0;
    bool started_ = false;
    size_t used_ = 0;
    size_t held_ = 0;
};

} // namespace rt
