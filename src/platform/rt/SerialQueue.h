#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace rt {

// Closures run one at a time, in the order they were posted, on the global queue's workers: work that must stay
// in order (replies read in the order they came) without holding the main loop.
class SerialQueue {
public:
    // From any thread.
    void post(std::function<void()> fn);

private:
    void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool draining_ = false;
};

} // namespace rt
