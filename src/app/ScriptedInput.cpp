#include "app/ScriptedInput.h"

#include "app/ScreenSettling.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

std::shared_ptr<ScriptedInput> ScriptedInput::create(std::vector<Step> steps) {
    return std::shared_ptr<ScriptedInput>(new ScriptedInput(std::move(steps)));
}

ScriptedInput::ScriptedInput(std::vector<Step> steps) : steps_(std::move(steps)) {
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    for (auto& step : steps_)
        std::stable_sort(step.parts.begin(), step.parts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
}

ScriptedInput::~ScriptedInput() = default;

void ScriptedInput::start() {
    start_ = rt::now();
    next_ = 0;
    lateBy_ = 0;
    armNext();
}

void ScriptedInput::armNext() {
    confirming_ = false;
    if (next_ >= steps_.size()) {
        timer_.reset();
        return;
    }
    due_ = start_ + steps_[next_].at + lateBy_;
    lookedFrom_ = std::max(due_, rt::now());
    lookAfter(std::max(0.0, due_ - rt::now()));
}

void ScriptedInput::lookAfter(double seconds) {
    timer_ = rt::Timer::create(seconds, false, rt::weakCallback(weak_from_this(), [](auto self) { self->look(); }));
}

void ScriptedInput::look() {
    if (acting_ || confirming_ || next_ >= steps_.size())
        return;
    std::string why = ScreenSettling::unsettled(ui::Window::keyWindow());
    if (why.empty()) {
        // What was posted to the main thread before this look (a reply's completion, the result of work done
        // off it) runs first and may unsettle the screen again: the step runs only if the screen is still at rest
        // after it.
        confirming_ = true;
        rt::postToMain(rt::weakCallback(weak_from_this(), [](auto self) { self->confirm(); }));
    } else if (rt::now() - due_ >= kLongestWaitSeconds) {
        runStep(why);
    } else {
        lookAfter(kLookSeconds);
    }
}

void ScriptedInput::confirm() {
    confirming_ = false;
    if (acting_ || next_ >= steps_.size())
        return;
    std::string why = ScreenSettling::unsettled(ui::Window::keyWindow());
    if (why.empty() || rt::now() - due_ >= kLongestWaitSeconds)
        runStep(why);
    else
        lookAfter(kLookSeconds);
}

void ScriptedInput::runStep(const std::string& unsettledWhy) {
    const Step& step = steps_[next_];
    const double now = rt::now();
    timer_.reset();
    lateBy_ = std::max(0.0, now - (start_ + step.at));
    if (!unsettledWhy.empty())
        OMBRA_LOG("{} at {} s: the screen did not come to rest within {} s ({}), so it runs now", step.what, step.at,
                  kLongestWaitSeconds, unsettledWhy);
    else if (now - lookedFrom_ >= kLateToSaySeconds)
        OMBRA_LOG("{} at {} s waited {:.1f} s for the screen to come to rest", step.what, step.at, now - lookedFrom_);
    acting_ = true;
    stepStart_ = now;
    part_ = 0;
    runParts();
}

void ScriptedInput::runParts() {
    const Step& step = steps_[next_];
    while (part_ < step.parts.size() && step.parts[part_].first <= rt::now() - stepStart_) {
        // A part may end the run's loop or the input itself: it runs from a copy, and nothing of this object is
        // touched after it unless this object is still there.
        auto part = step.parts[part_++].second;
        std::weak_ptr<ScriptedInput> weak = weak_from_this();
        if (part)
            part();
        if (weak.expired())
            return;
    }
    if (part_ < step.parts.size()) {
        timer_ = rt::Timer::create(std::max(0.0, stepStart_ + step.parts[part_].first - rt::now()), false,
                                   rt::weakCallback(weak_from_this(), [](auto self) { self->runParts(); }));
        return;
    }
    acting_ = false;
    ++next_;
    armNext();
}
