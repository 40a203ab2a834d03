/*
 * Holds the process clock in one slot behind a mutex. install swaps it, and nullptr brings back
 * the system clock. current hands out a shared_ptr, so a clock replaced meanwhile stays alive for
 * a caller still reading it.
 */
#include "platform/rt/Clock.h"

#include <chrono>
#include <mutex>

namespace rt {

namespace {
std::mutex clockMutex;
std::shared_ptr<Clock>& slot() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Clock::install(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(clockMutex);
    slot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

std::shared_ptr<Clock> Clock::current() {
    std::lock_guard lock(clockMutex);
    return slot();
}

double now() {
    return Clock::current()->now();
}

} // namespace rt
