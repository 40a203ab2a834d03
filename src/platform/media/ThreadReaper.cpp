#include "platform/media/ThreadReaper.h"

#include "platform/rt/MainLoop.h"

#include <chrono>

namespace media {

ThreadReaper& ThreadReaper::instance() {
    static ThreadReaper reaper;
    return reaper;
}

ThreadReaper::ThreadReaper() {
    // Workers post to the main loop until they end; making sure it exists first means it is destroyed after us.
    rt::MainLoop::instance();
    worker_ = std::thread([this] { work(); });
}

ThreadReaper::~ThreadReaper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void ThreadReaper::adopt(std::thread thread) {
    if (!thread.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(thread));
    }
    wake_.notify_all();
}

bool ThreadReaper::waitIdle(double limitSeconds) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                          [this] { return pending_.empty() && joining_ == 0; });
}

void ThreadReaper::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (pending_.empty() && stop_)
            return;
        std::thread next = std::move(pending_.front());
        pending_.pop_front();
        ++joining_;
        lock.unlock();
        next.join();
        lock.lock();
        --joining_;
        if (pending_.empty() && joining_ == 0)
            idle_.notify_all();
    }
}

} // namespace media
