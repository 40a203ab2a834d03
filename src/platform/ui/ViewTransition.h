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
// completion runs on the clock when it ends (false when it was removed first; never once the view is gone).
class ViewTransition {
public:
    static constexpr const char* kAnimationKey = "transition";

    static void transition(const std::shared_ptr<View>& view, double duration, TransitionStyle style,
                           const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
};

} // namespace ui
