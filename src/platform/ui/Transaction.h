#pragma once

#include "platform/ui/Animation.h"

#include <functional>
#include <memory>

namespace ui {

class Layer;

struct AnimationCompletionGroup {
    std::function<void(bool finished)> completion;
    int pending = 0;
    bool allFinished = true;
    bool sealed = false; // no further animations join once the block that made it has closed
    void animationStopped(bool finished, bool fromTimer);
    void seal();
};

// Groups layer changes into animations. Inside an open transaction, a change to a layer that is in a layer
// tree (a standalone layer, not a view's own) is recorded as an animation of that key path with the
// transaction's duration and timing. A view's own layer is animated only inside a view animation block
// (View::animate), which opens a transaction of its own kind. Outside any, changes just happen.
class Transaction {
public:
    static void begin();
    static void commit();
    static void setAnimationDuration(double seconds);
    static void setTimingFunction(TimingFunction timing);
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> completion);
    static bool disableActions();
    static double animationDuration();

    // Used by View::animate.
    static void beginViewAnimation(double duration, double delay, TimingFunction timing,
                                   std::function<void(bool)> completion);

    // The animation to record for a change of keyPath on layer, or nothing when no transaction asks for one.
    static bool makeImplicitAnimation(const Layer& layer, Animation& out);

    // The completion group of the innermost open transaction, which explicit animations added inside it join.
    static std::shared_ptr<AnimationCompletionGroup> currentGroup();

    // Runs fn with no animation recorded (the phone's "perform without animation").
    static void performWithoutAnimation(const std::function<void()>& fn);

    // RAII form of begin/commit.
    class Scope {
    public:
        Scope() { begin(); }
        ~Scope() { commit(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

} // namespace ui
