#pragma once

#include <condition_variable>
#include <mutex>

// Holds a parse on the global queue until the test releases it, so a test can let a later parse overtake it.
class ParseGate {
public:
    // Blocks the calling thread while `hold` is true and the gate is shut.
    void passIf(bool hold) const {
        if (!hold)
            return;
        std::unique_lock lock(mutex_);
        holding_ = true;
        wake_.wait(lock, [&] { return released_; });
    }
    bool isHolding() const {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable bool holding_ = false;
    bool released_ = false;
};
