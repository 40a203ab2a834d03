#pragma once

#include <functional>
#include <memory>

namespace ui {

class View;

enum class TransitionStyle {
    None,
    FlipFromLeft,
    FlipFromRight,
    CurlUp,
    CurlDown,
    CrossDissolve,
    FlipFromTop,
    FlipFromBottom
};

// A transition over a view: its changes take effect at once, the transition is recorded on the view's layer
// under the key kAnimationKey (keyPath "transition", its style as the target value) for `duration`, and the
// completion runs once: on the clock when it ends, or with false when it was removed or the view was freed first.
class ViewTransition {
public:
    static constexpr const char* kAnimationKey = "transition";

    static void transition(const std::shared_ptr<View>& view, double duration, TransitionStyle style,
                           const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
};

} // namespace ui
