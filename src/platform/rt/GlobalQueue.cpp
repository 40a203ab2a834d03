/*
 * Runs posted closures on a fixed pool of worker threads that share one deque under one mutex.
 * post wakes one worker. Workers count the closures they are running, so busy and waitIdle see
 * running work as well as queued work. The destructor sets stop_ and joins every thread.
 */
#include "platform/rt/GlobalQueue.h"

#include <algorithm>
#include <chrono>

namespace rt {

GlobalQueue& GlobalQueue::instance() {
    static GlobalQueue queue;
    return queue;
}

GlobalQueue::GlobalQueue() {
    // hardware_concurrency gives 0 when unknown; the pool never has fewer than four threads.
    unsigned n = std::max(4u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        threads_.emplace_back([this] { work(); });
}

GlobalQueue::~GlobalQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void GlobalQueue::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
    }
    wake_.notify_one();
}

bool GlobalQueue::busy() const {
    std::lock_guard lock(mutex_);
    return running_ > 0 || !tasks_.empty();
}

bool GlobalQueue::waitIdle(double limitSeconds) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                          [this] { return running_ == 0 && tasks_.empty(); });
}

void GlobalQueue::work() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            // stop_ ends a worker only once the queue is empty, so closures posted before
            // destruction still run.
            if (stop_ && tasks_.empty())
                return;
            fn = std::move(tasks_.front());
            tasks_.pop_front();
            ++running_;
        }
        fn();
        // The closure and its captures are destroyed before running_ drops, so waitIdle does not
        // return while they live.
        fn = nullptr;
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (running_ == 0 && tasks_.empty())
                idle_.notify_all();
        }
    }
}

} // namespace rt
