#include "platform/media/ThreadReaper.h"

#include "platform/rt/MainLoop.h"

#include <chrono>
#include <cstdlib>

namespace media {

ThreadReaper& ThreadReaper::instance() {
    // Never destroyed: owners may hand work over during static destruction, in any order.
    static ThreadReaper* reaper = new ThreadReaper();
    return *reaper;
}

ThreadReaper::ThreadReaper() {
    // Workers post to the main loop until they end. The loop exists before this registration, so the exit hook
    // runs before the loop is destroyed.
    rt::MainLoop::instance();
    joiner_ = std::thread([this] { work(); });
    std::atexit([] { instance().shutdown(); });
}

bool ThreadReaper::launch(std::function<void()> body, std::function<void()> stop) {
    std::lock_guard lock(mutex_);
    if (exiting_)
        return false;
    uint64_t id = nextId_++;
    Worker& worker = workers_[id];
    worker.stop = std::move(stop);
    // The thread reports its end under the lock, so it cannot finish before it is on the list.
    worker.thread = std::thread([this, id, body = std::move(body)] {
        body();
        std::lock_guard done(mutex_);
        finished_.push_back(id);
        wake_.notify_all();
    });
    return true;
}

size_t ThreadReaper::count() {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

bool ThreadReaper::waitIdle(double limitSeconds) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(limitSeconds), [this] { return workers_.empty(); });
}

void ThreadReaper::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return exiting_ || !finished_.empty(); });
        if (exiting_)
            return;
        std::vector<std::thread> done;
        for (uint64_t id : finished_) {
            auto it = workers_.find(id);
            done.push_back(std::move(it->second.thread));
            workers_.erase(it);
        }
        finished_.clear();
        lock.unlock();
        for (auto& t : done)
            t.join();
        lock.lock();
        if (workers_.empty())
            idle_.notify_all();
    }
}

void ThreadReaper::shutdown() {
    std::map<uint64_t, Worker> workers;
    {
        std::lock_guard lock(mutex_);
        exiting_ = true;
        wake_.notify_all();
    }
    joiner_.join();
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
        finished_.clear();
    }
    for (auto& [id, worker] : workers)
        if (worker.stop)
            worker.stop();
    for (auto& [id, worker] : workers)
        worker.thread.join();
    idle_.notify_all();
}

} // namespace media
