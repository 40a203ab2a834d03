#include "core/ui/NavigationControllerRukTransitions.h"

#include "platform/ui/NavigationController.h"

namespace {
// Records the transition on the stack's view as an animation of the key "transition" (its value the
// transition's number), inside the running view animation so it ends with it.
void applyTransition(ui::NavigationController& nav, ViewAnimationTransition transition) {
    auto a = ui::Animation::basic(NavigationControllerRukTransitions::kTransitionKey, {},
                                  double(int(transition)), NavigationControllerRukTransitions::kDuration);
    a.timing = ui::TimingFunction::EaseInEaseOut;
    nav.view()->layer()->addAnimation(std::move(a), NavigationControllerRukTransitions::kTransitionKey);
}
} // namespace

void NavigationControllerRukTransitions::pushViewController(ui::NavigationController& nav,
                                                            std::shared_ptr<ui::ViewController> controller,
                                                            ViewAnimationTransition transition) {
    ui::View::animate(kDuration, [&] {
        applyTransition(nav, transition);
        nav.pushViewController(std::move(controller), false);
    });
}

std::shared_ptr<ui::ViewController>
NavigationControllerRukTransitions::popViewControllerWithTransition(ui::NavigationController& nav,
                                                                    ViewAnimationTransition transition) {
    std::shared_ptr<ui::ViewController> popped;
    ui::View::animate(kDuration, [&] {
        applyTransition(nav, transition);
        popped = nav.popViewController(false);
    });
    return popped;
}
