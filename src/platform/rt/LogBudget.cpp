#include "platform/rt/LogBudget.h"

#include "platform/rt/Clock.h"
#include "platform/rt/MutexLock.h"

namespace rt {

bool LogBudget::admit(size_t* heldBack) {
    double now = rt::now();
    MutexLock lock(mutex_);
    if (heldBack)
        *heldBack = 0;
    // A clock set back starts a period too, so a wrong clock never silences the log for long.
    if (!started_ || now >= periodStart_ + period_ || now < periodStart_) {
        started_ = true;
        periodStart_ = now;
        used_ = 0;
        if (heldBack)
            *heldBack = held_;
        held_ = 0;
    }
    if (used_ < perPeriod_) {
        ++used_;
        return true;
    }
    ++held_;
    return false;
}

} // namespace rt
