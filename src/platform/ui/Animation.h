#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// A value an animation runs between; empty when not given (an animation with no start value starts where the
// layer stands).
using AnimationValue = std::variant<std::monostate, double, Point, Size, Rect, Color, Transform>;

// Keyboard is the curve the on-screen keyboard moves on (quick to start, long to settle).
enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut, Keyboard };
enum class FillMode { Removed, Forwards, Backwards, Both };

// A recorded animation of one key path of a layer (or a group of them). Nothing is drawn in between: the
// model value is set at once and the animation is kept so tests can read what was asked for; it ends on the
// clock after duration x repeats (never, for an infinite repeat count).
struct Animation {
    static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

    std::string keyPath; // empty for a group
    AnimationValue fromValue;
    AnimationValue toValue;
    AnimationValue byValue;
    double duration = 0.25;
    double delay = 0;       // seconds after being added before it starts
    double repeatCount = 0; // 0 means once
    bool autoreverses = false;
    bool cumulative = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    TimingFunction timing = TimingFunction::Default;
    std::vector<Animation> animations; // the members of a group
    // Told once when the animation stops: true when it ran to its end, false when it was removed first.
    std::function<void(bool finished)> didStop;

    static Animation basic(std::string keyPath, AnimationValue from, AnimationValue to, double duration) {
        Animation a;
        a.keyPath = std::move(keyPath);
        a.fromValue = std::move(from);
        a.toValue = std::move(to);
        a.duration = duration;
        return a;
    }
    static Animation group(std::vector<Animation> members, double duration) {
        Animation a;
        a.animations = std::move(members);
        a.duration = duration;
        return a;
    }
    bool isGroup() const { return keyPath.empty() && !animations.empty(); }
    bool repeatsForever() const { return std::isinf(repeatCount); }
    // Time from start to end, without the delay; infinite for a forever repeat.
    double activeDuration() const {
        if (repeatsForever())
            return kRepeatForever;
        double once = duration * (autoreverses ? 2 : 1);
        return once * (repeatCount > 0 ? repeatCount : 1);
    }

    // Shared by the animations one animation block or transaction made: its completion runs once all of them
    // have stopped, and never once the layers that hold them are gone.
    std::shared_ptr<struct AnimationCompletionGroup> completionGroup;
};

inline double animationNumber(const AnimationValue& v, double fallback = 0) {
    if (auto d = std::get_if<double>(&v))
        return *d;
    return fallback;
}

} // namespace ui
