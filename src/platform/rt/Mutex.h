#pragma once

#include "platform/rt/ThreadSafety.h"

#include <mutex>

namespace rt {

// A std::mutex that clang's thread-safety analysis knows as a capability: state marked OMBRA_GUARDED_BY one is
// checked to be used only while it is held (take it with rt::MutexLock).
class OMBRA_CAPABILITY("mutex") Mutex {
public:
    void lock() OMBRA_ACQUIRE() { mutex_.lock(); }
    void unlock() OMBRA_RELEASE() { mutex_.unlock(); }
    bool try_lock() OMBRA_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

} // namespace rt
