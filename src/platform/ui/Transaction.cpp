/*
 * Keeps a main-thread stack of open transaction frames. begin and beginViewAnimation push a frame,
 * and commit pops it and seals its completion group. Layers call makeImplicitAnimation to learn
 * whether a change should be recorded, and with what duration, delay, timing and group, from the
 * innermost frame. The group fires its completion only once it is sealed and no animation counted
 * in it is still pending.
 */
#include "platform/ui/Transaction.h"

#include "platform/rt/MainLoop.h"
#include "platform/ui/Layer.h"

#include <vector>

namespace ui {

namespace {
// One open transaction; these defaults are what a plain begin gets before it inherits from the
// frame around it.
struct Frame {
    bool viewAnimation = false;
    double duration = 0.25;
    double delay = 0;
    TimingFunction timing = TimingFunction::Default;
    bool disableActions = false;
    std::shared_ptr<AnimationCompletionGroup> group = std::make_shared<AnimationCompletionGroup>();
};

// Transactions belong to the main thread, like the layers they change.
std::vector<Frame>& stack() {
    static std::vector<Frame> frames;
    return frames;
}

void pushFrame(Frame f) {
    if (!stack().empty()) {
        const Frame& outer = stack().back();
        // Turning actions off carries inward: an inner frame cannot turn animation back on while
        // an outer frame has it off.
        f.disableActions = f.disableActions || outer.disableActions;
        // A plain transaction nested in a view animation takes over the outer view-animation
        // settings, so views changed inside it still animate with the outer timing. A nested view
        // animation keeps its own settings.
        if (!f.viewAnimation) {
            f.viewAnimation = outer.viewAnimation;
            f.duration = outer.duration;
            f.delay = outer.delay;
            f.timing = outer.timing;
        }
    }
    stack().push_back(std::move(f));
}
} // namespace

void AnimationCompletionGroup::animationStopped(bool finished, bool fromTimer) {
    --pending;
    allFinished = allFinished && finished;
    // The completion waits until the block has closed as well as until nothing is pending, so an
    // animation that stops while the block is still open does not fire it early.
    if (pending > 0 || !sealed || !completion)
        return;
    auto fn = std::move(completion);
    completion = nullptr;
    // A stop from a timer already runs on the loop and calls directly. Any other stop posts the
    // call, so the completion never runs inside the code that stopped the animation.
    if (fromTimer)
        fn(allFinished);
    else
        rt::postToMain([fn = std::move(fn), done = allFinished] { fn(done); });
}

void AnimationCompletionGroup::seal() {
    sealed = true;
    if (pending > 0 || !completion)
        return;
    // Nothing was animated: the completion still comes, from the loop, never inside the block.
    auto fn = std::move(completion);
    completion = nullptr;
    rt::postToMain([fn = std::move(fn), done = allFinished] { fn(done); });
}

void Transaction::begin() {
    pushFrame(Frame{});
}

void Transaction::commit() {
    if (stack().empty())
        return;
    // The group is taken before the pop, because popping destroys the frame that holds it.
    auto group = stack().back().group;
    stack().pop_back();
    group->seal();
}

void Transaction::setAnimationDuration(double seconds) {
    if (!stack().empty())
        stack().back().duration = seconds;
}

void Transaction::setTimingFunction(TimingFunction timing) {
    if (!stack().empty())
        stack().back().timing = timing;
}

void Transaction::setDisableActions(bool disable) {
    if (!stack().empty())
        stack().back().disableActions = disable;
}

void Transaction::setCompletionBlock(std::function<void()> completion) {
    if (stack().empty())
        return;
    stack().back().group->completion = [completion = std::move(completion)](bool) {
        if (completion)
            completion();
    };
}

bool Transaction::disableActions() {
    return !stack().empty() && stack().back().disableActions;
}

double Transaction::animationDuration() {
    return stack().empty() ? 0.25 : stack().back().duration;
}

void Transaction::beginViewAnimation(double duration, double delay, TimingFunction timing,
                                     std::function<void(bool)> completion) {
    Frame f;
    f.viewAnimation = true;
    f.duration = duration;
    f.delay = delay;
    f.timing = timing;
    f.group->completion = std::move(completion);
    pushFrame(std::move(f));
}

bool Transaction::makeImplicitAnimation(const Layer& layer, Animation& out) {
    if (stack().empty())
        return false;
    const Frame& f = stack().back();
    if (f.disableActions)
        return false;
    // A view's own layer needs a view-animation frame. A standalone layer needs a superlayer; a
    // layer outside any tree is changed without animation.
    if (layer.hostView() ? !f.viewAnimation : !layer.hasSuperlayer())
        return false;
    out = Animation{};
    out.duration = f.duration;
    out.delay = f.delay;
    out.timing = f.timing;
    out.completionGroup = f.group;
    return true;
}

void Transaction::performWithoutAnimation(const std::function<void()>& fn) {
    Frame f;
    f.disableActions = true;
    pushFrame(std::move(f));
    fn();
    commit();
}

std::shared_ptr<AnimationCompletionGroup> Transaction::currentGroup() {
    return stack().empty() ? nullptr : stack().back().group;
}

} // namespace ui
