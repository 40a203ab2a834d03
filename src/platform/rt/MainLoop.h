#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace rt {

class Timer;

// The main run loop: one thread (the one that first asks for it) runs posted closures in FIFO order and
// fires timers when the clock reaches them. Every callback the application sees is delivered here.
class MainLoop {
public:
    static MainLoop& instance();

    // From any thread. Runs fn on the main thread, after what was posted before.
    void post(std::function<void()> fn);

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // Runs until quit() is called (the application's own loop).
    void run();
    // From any thread. A quit that comes while the loop is not running is kept for the next run(), which then
    // returns at once; reset() forgets it.
    void quit();
    // From any thread: whether a quit was asked for that no run() has taken yet.
    bool quitPending() const;

    // Runs posted closures and due timers until nothing is left to do now, waiting for work still running on
    // the global queue (it usually posts back), unless a quit is pending. Does not wait for timers in the future.
    void runUntilIdle();

    // Runs the loop until pred() holds or limitSeconds of real time pass; returns pred().
    bool runUntil(const std::function<bool()>& pred, double limitSeconds = 5.0);

    // Moves a manual clock forward by seconds, firing every timer that falls due on the way, in order, with the
    // clock set to each timer's own fire time. With the system clock it simply runs the loop that long.
    void advance(double seconds);

    // Forgets every posted closure and timer and makes the calling thread the main thread (between tests).
    void reset();

    size_t pendingTimerCount() const;

    // For tests that need posted work to run in an order of their choosing: while held, posted closures are
    // parked; runHeld runs one of them now; release queues the rest in order and ends the hold (reset too).
    void hold();
    size_t heldCount() const;
    void runHeld(size_t index);
    void release();

private:
    friend class Timer;
    struct TimerEntry {
        std::function<void()> fn;
        double interval = 0;
        bool repeats = false;
        bool valid = true;
        std::pair<double, uint64_t> key{0, 0};
        bool scheduled = false;
    };
    using TimerKey = std::pair<double, uint64_t>;

    MainLoop();
    void schedule(const std::shared_ptr<TimerEntry>& entry, double fireTime);
    void unschedule(const std::shared_ptr<TimerEntry>& entry);
    bool runOneTask();
    bool runOneDueTimer(double now);
    std::shared_ptr<TimerEntry> takeDueTimer(double now);
    void fireEntry(const std::shared_ptr<TimerEntry>& entry, double firedAt);
    double nextDeadline() const;
    void waitForWork(double maxSeconds);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::deque<std::function<void()>> held_;
    bool holding_ = false;
    std::map<TimerKey, std::shared_ptr<TimerEntry>> timers_;
    uint64_t nextSeq_ = 1;
    bool quit_ = false;
    std::thread::id mainThread_;
};

// Shorthands for the two queues.
void postToMain(std::function<void()> fn);
void postToGlobal(std::function<void()> fn);
bool isMainThread();

} // namespace rt
