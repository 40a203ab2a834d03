#pragma once

#include "platform/rt/Mutex.h"
#include "platform/rt/ThreadSafety.h"

#include <cstddef>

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
    Mutex mutex_;
    const size_t perPeriod_;
    const double period_;
    double periodStart_ OMBRA_GUARDED_BY(mutex_) = 0;
    bool started_ OMBRA_GUARDED_BY(mutex_) = false;
    size_t used_ OMBRA_GUARDED_BY(mutex_) = 0;
    size_t held_ OMBRA_GUARDED_BY(mutex_) = 0;
};

} // namespace rt
