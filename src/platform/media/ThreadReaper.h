#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace media {

// Joins finished worker threads on a thread of its own, so stopping a playback never waits on the main
// thread. At exit it joins whatever is still handed to it.
class ThreadReaper {
public:
    static ThreadReaper& instance();
    ~ThreadReaper();

    void adopt(std::thread thread);
    // True once every adopted thread has been joined, or false when the limit (real seconds) passes first.
    bool waitIdle(double limitSeconds);

private:
    ThreadReaper();
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::thread> pending_;
    int joining_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace media
