/*
 * A post appends under the lock; only a post that finds no drain under way schedules one on the
 * global queue.
 */
#include "platform/rt/SerialQueue.h"

#include "platform/rt/MainLoop.h"

namespace rt {

void SerialQueue::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
        if (draining_)
            return;
        draining_ = true;
    }
    postToGlobal([this] { drain(); });
}

void SerialQueue::drain() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                // Cleared under the same lock a post checks, so a task posted just after this
                // starts a new drain.
                draining_ = false;
                return;
            }
            fn = std::move(tasks_.front());
            tasks_.pop_front();
        }
        fn();
    }
}

} // namespace rt
