#pragma once

#include "platform/rt/Mutex.h"
#include "platform/rt/ThreadSafety.h"

namespace rt {

// Holds an rt::Mutex for its scope, as std::lock_guard does, in a way the thread-safety analysis follows.
class OMBRA_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) OMBRA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() OMBRA_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

} // namespace rt
