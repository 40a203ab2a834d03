/*
 * Applies a view's changes at once, then puts a keyed transition animation on its layer whose stop
 * callback is the caller's completion.
 */
#include "platform/ui/ViewTransition.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace ui {

void ViewTransition::transition(const std::shared_ptr<View>& view, double duration, TransitionStyle style,
                                const std::function<void()>& changes, std::function<void(bool)> completion) {
    if (changes)
        changes();
    // With no view, the changes have still run but the completion is never called.
    if (!view)
        return;
    Animation a = Animation::basic("transition", {}, static_cast<double>(style), duration);
    a.didStop = std::move(completion);
    view->layer()->addAnimation(std::move(a), kAnimationKey);
}

} // namespace ui
