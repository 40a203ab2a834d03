#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

// Owns the worker threads of the media module and joins each one on a thread of its own once it has
// finished, so no owner ever waits for a worker (and the main thread never blocks on one). It lives for the
// whole process; at exit, before the main loop goes away, it stops whatever still runs and joins it.
class ThreadReaper {
public:
    static ThreadReaper& instance();

    // Runs body on a new thread. stop is called only if the process exits while body still runs. False, with
    // nothing started, once the process is exiting.
    bool launch(std::function<void()> body, std::function<void()> stop);

    // Threads launched and not yet joined.
    size_t count();
    // True once every launched thread has ended and been joined, or false when the limit (real seconds) passes.
    bool waitIdle(double limitSeconds);

private:
    struct Worker {
        std::thread thread;
        std::function<void()> stop;
    };

    ThreadReaper();
    ~ThreadReaper() = delete;
    void work();
    void shutdown();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<uint64_t, Worker> workers_;
    std::vector<uint64_t> finished_;
    uint64_t nextId_ = 1;
    bool exiting_ = false;
    std::thread joiner_;
};

} // namespace media
