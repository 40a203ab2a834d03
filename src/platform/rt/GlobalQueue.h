#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

// The global concurrent queue: a fixed pool of worker threads. Work posted here usually ends by posting its
// result to the main loop.
class GlobalQueue {
public:
    static GlobalQueue& instance();
    ~GlobalQueue();

    void post(std::function<void()> fn);

    // True while any posted closure is queued or running.
    bool busy() const;
    // Blocks until nothing is queued or running, or the limit passes; returns !busy().
    bool waitIdle(double limitSeconds);

private:
    GlobalQueue();
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    int running_ = 0;
    bool stop_ = false;
};

} // namespace rt
