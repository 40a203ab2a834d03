/*
 * Runs the main loop as a process-wide singleton. One mutex guards the task queue, the held queue,
 * the timer map and the quit flag, and a condition variable wakes a waiting loop whenever work or
 * a quit arrives. Posted closures wait in a FIFO deque, and timers wait in a map keyed by fire
 * time and a sequence number, so timers due at the same time fire in the order they were
 * scheduled. Closures and timer callbacks run with the lock released, so they may post, schedule
 * or quit without deadlock. run, runUntil, runUntilIdle and advance all repeat the same
 * take-one-then-run steps.
 */
#include "platform/rt/MainLoop.h"

#include "platform/rt/Clock.h"
#include "platform/rt/GlobalQueue.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace rt {

MainLoop& MainLoop::instance() {
    static MainLoop loop;
    return loop;
}

// The thread that constructs the singleton, the first caller of instance(), is the main thread
// until reset() makes the calling thread the main thread.
MainLoop::MainLoop() : mainThread_(std::this_thread::get_id()) {}

void MainLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        (holding_ ? held_ : tasks_).push_back(std::move(fn));
    }
    wake_.notify_all();
}

void MainLoop::hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

size_t MainLoop::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

void MainLoop::runHeld(size_t index) {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (index >= held_.size())
            return;
        fn = std::move(held_[index]);
        // Erasing by index shifts the later held closures down by one, so the same index then
        // names the next closure.
        held_.erase(held_.begin() + std::ptrdiff_t(index));
    }
    // Runs outside the lock, so the closure may post again, even into held_.
    fn();
}

void MainLoop::release() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        // Held closures go after the tasks already queued and keep their own posting order.
        for (auto& fn : held_)
            tasks_.push_back(std::move(fn));
        held_.clear();
    }
    wake_.notify_all();
}

void MainLoop::reset() {
    std::deque<std::function<void()>> tasks;
    std::map<TimerKey, std::shared_ptr<TimerEntry>> timers;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
        for (auto& fn : held_)
            tasks.push_back(std::move(fn));
        held_.clear();
        holding_ = false;
        timers.swap(timers_);
        // Marked unscheduled so that a later unschedule or schedule of an entry still held
        // elsewhere does not erase a key from the new, empty map.
        for (auto& [key, entry] : timers)
            entry->scheduled = false;
        quit_ = false;
        mainThread_ = std::this_thread::get_id();
    }
    // Destroyed outside the lock: a closure's captures may post or cancel on the way out.
}

size_t MainLoop::pendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void MainLoop::schedule(const std::shared_ptr<TimerEntry>& entry, double fireTime) {
    {
        std::lock_guard lock(mutex_);
        // An entry that is rescheduled loses its old key first, so each entry sits in the map at
        // most once.
        if (entry->scheduled)
            timers_.erase(entry->key);
        // The sequence number breaks ties: two entries due at 1.5 with sequence numbers 7 and 8
        // fire in that order.
        entry->key = {fireTime, nextSeq_++};
        entry->scheduled = true;
        timers_.emplace(entry->key, entry);
    }
    wake_.notify_all();
}

void MainLoop::unschedule(const std::shared_ptr<TimerEntry>& entry) {
    std::lock_guard lock(mutex_);
    if (entry->scheduled) {
        timers_.erase(entry->key);
        entry->scheduled = false;
    }
}

bool MainLoop::runOneTask() {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty())
            return false;
        fn = std::move(tasks_.front());
        tasks_.pop_front();
    }
    fn();
    return true;
}

std::shared_ptr<MainLoop::TimerEntry> MainLoop::takeDueTimer(double now) {
    std::lock_guard lock(mutex_);
    if (timers_.empty() || timers_.begin()->first.first > now)
        return nullptr;
    auto entry = timers_.begin()->second;
    timers_.erase(timers_.begin());
    // Cleared on removal, so a repeating entry's schedule() call does not erase a key that is
    // already gone.
    entry->scheduled = false;
    return entry;
}

void MainLoop::fireEntry(const std::shared_ptr<TimerEntry>& entry, double firedAt) {
    // An entry marked invalid, for example a one-shot that has already fired, is dropped without
    // running.
    if (!entry->valid)
        return;
    if (entry->repeats) {
        // Next fire from the scheduled time, so a late loop does not drift the schedule.
        double next = firedAt + std::max(entry->interval, 0.001);
        schedule(entry, next);
    } else {
        entry->valid = false;
    }
    auto fn = entry->fn; // the closure may destroy the timer that owns it
    if (fn)
        fn();
}

bool MainLoop::runOneDueTimer(double now) {
    auto entry = takeDueTimer(now);
    if (!entry)
        return false;
    // Passes the scheduled time rather than now, so the next fire of a repeating entry is counted
    // from its schedule.
    fireEntry(entry, entry->key.first);
    return true;
}

double MainLoop::nextDeadline() const {
    std::lock_guard lock(mutex_);
    return timers_.empty() ? kDistantFuture : timers_.begin()->first.first;
}

void MainLoop::waitForWork(double maxSeconds) {
    std::unique_lock lock(mutex_);
    // Does not look at timers: the caller bounds the wait by the next deadline. The wait may also
    // end early, so every caller loops.
    if (!tasks_.empty() || quit_)
        return;
    wake_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxSeconds)));
}

void MainLoop::runUntilIdle() {
    for (;;) {
        bool did = false;
        while (runOneTask())
            did = true;
        while (runOneDueTimer(rt::now())) {
            did = true;
            // Tasks that a timer posted run before the next due timer fires.
            while (runOneTask()) {
            }
        }
        if (did)
            continue;
        // Work off the main thread can run for long (a page's layout): a loop that is to end does not wait for
        // it, or a touch that came meanwhile would hold the quit as long.
        if (GlobalQueue::instance().busy() && !quitPending()) {
            waitForWork(0.002);
            continue;
        }
        std::lock_guard lock(mutex_);
        // The check is made under the lock, so a task posted after the last drain leads to another
        // round instead of a return.
        if (tasks_.empty())
            return;
    }
}

bool MainLoop::runUntil(const std::function<bool()>& pred, double limitSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        bool did = runOneTask();
        did = runOneDueTimer(rt::now()) || did;
        if (!did) {
            double wait = 0.01;
            auto clock = Clock::current();
            if (!clock->isManual())
                wait = std::min(wait, std::max(0.0, nextDeadline() - clock->now()));
            waitForWork(wait);
        }
    }
    return true;
}

void MainLoop::advance(double seconds) {
    auto clock = Clock::current();
    auto manual = std::dynamic_pointer_cast<ManualClock>(clock);
    if (!manual) {
        double end = clock->now() + seconds;
        // Runs the loop for the given number of seconds, with one extra second of real time as a
        // safety limit.
        runUntil([&] { return clock->now() >= end; }, seconds + 1.0);
        runUntilIdle();
        return;
    }
    double target = manual->now() + seconds;
    for (;;) {
        runUntilIdle();
        auto entry = takeDueTimer(target);
        if (!entry)
            break;
        // The clock jumps forward to each timer's own fire time and never moves back. A repeating
        // timer that falls due again before the target is taken again in a later round.
        manual->set(std::max(manual->now(), entry->key.first));
        fireEntry(entry, entry->key.first);
    }
    manual->set(std::max(manual->now(), target));
    runUntilIdle();
}

void MainLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // A quit asked for before the loop started (a stop signal during the start) still ends it; it is
            // spent here, so a later run() runs again.
            if (quit_) {
                quit_ = false;
                return;
            }
        }
        bool did = runOneTask();
        did = runOneDueTimer(rt::now()) || did;
        if (!did) {
            auto clock = Clock::current();
            // A manual clock polls every 50 ms. A real clock waits until the next deadline, capped
            // at 0.5 s; a deadline already past gives a negative wait, which waitForWork clamps to
            // zero.
            double wait = clock->isManual() ? 0.05 : std::min(0.5, nextDeadline() - clock->now());
            waitForWork(wait);
        }
    }
}

void MainLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

bool MainLoop::quitPending() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

void postToMain(std::function<void()> fn) {
    MainLoop::instance().post(std::move(fn));
}
void postToGlobal(std::function<void()> fn) {
    GlobalQueue::instance().post(std::move(fn));
}
bool isMainThread() {
    return MainLoop::instance().isMainThread();
}

} // namespace rt
