#pragma once

#include <memory>

namespace ui {
class NavigationController;
class ViewController;
} // namespace ui

// The page-turn and flip effects of the platform's view transitions.
enum class ViewAnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2, CurlUp = 3, CurlDown = 4 };

// Push and pop with a whole-view transition in place of the stack's slide: the change itself is made without
// the navigation animation inside a 0.5-second view animation that applies the transition to the stack's view.
class NavigationControllerRukTransitions {
public:
    static constexpr double kDuration = 0.5;
    static constexpr const char* kTransitionKey = "transition";

    static void pushViewController(ui::NavigationController& nav, std::shared_ptr<ui::ViewController> controller,
                                   ViewAnimationTransition transition);
    // The popped screen, or nothing when only the root is left.
    static std::shared_ptr<ui::ViewController> popViewControllerWithTransition(ui::NavigationController& nav,
                                                                               ViewAnimationTransition transition);
};
