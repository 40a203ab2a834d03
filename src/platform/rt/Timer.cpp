/*
 * Each Timer owns a shared MainLoop::TimerEntry that carries the action, interval and validity,
 * and that entry is what it passes to the main loop's schedule and unschedule.
 */
#include "platform/rt/Timer.h"

#include "platform/rt/Clock.h"

namespace rt {

std::unique_ptr<Timer> Timer::create(double interval, bool repeats, std::function<void()> fn) {
    std::unique_ptr<Timer> timer(new Timer());
    timer->entry_ = std::make_shared<MainLoop::TimerEntry>();
    timer->entry_->fn = std::move(fn);
    timer->entry_->interval = interval;
    timer->entry_->repeats = repeats;
    MainLoop::instance().schedule(timer->entry_, rt::now() + interval);
    return timer;
}

Timer::~Timer() {
    invalidate();
}

void Timer::invalidate() {
    if (!entry_)
        return;
    entry_->valid = false;
    MainLoop::instance().unschedule(entry_);
}

bool Timer::isValid() const {
    return entry_ && entry_->valid;
}

void Timer::fire() {
    if (!isValid())
        return;
    // The local copies of the entry and its action keep both alive while the action runs, even if
    // the action invalidates or destroys this timer.
    auto entry = entry_;
    // A one-shot timer is spent before its action runs, so the action already sees it invalid.
    if (!entry->repeats) {
        entry->valid = false;
        MainLoop::instance().unschedule(entry);
    }
    auto fn = entry->fn;
    if (fn)
        fn();
}

void Timer::setFireDate(double time) {
    if (!isValid())
        return;
    MainLoop::instance().schedule(entry_, time);
}

double Timer::fireDate() const {
    return entry_ && entry_->scheduled ? entry_->key.first : kDistantFuture;
}

void Timer::pause() {
    setFireDate(kDistantFuture);
}

void Timer::resumeAfter(double delay) {
    setFireDate(rt::now() + delay);
}

double Timer::interval() const {
    return entry_ ? entry_->interval : 0;
}

bool Timer::repeats() const {
    return entry_ && entry_->repeats;
}

} // namespace rt
