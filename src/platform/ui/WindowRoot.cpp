// The controller-level half of Window: its root controller and the controllers presented over it.
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    auto old = rootViewController_;
    if (old == controller)
        return;
    // The old controller begins disappearing before the new one begins appearing, and both
    // transitions end only after the views have been swapped.
    if (old)
        old->beginAppearanceTransition(false, false);
    rootViewController_ = controller;
    if (controller) {
        auto v = controller->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // Index zero puts the root's view behind every other subview of the window.
        insertSubview(v, 0);
        controller->beginAppearanceTransition(true, false);
    }
    if (old) {
        // The old view is removed only if it is still this window's child, so a view already moved
        // elsewhere stays there.
        if (old->isViewLoaded() && old->view()->superview().get() == this)
            old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    if (controller) {
        controller->endAppearanceTransition();
        if (isKeyWindow())
            InterfaceRotation::attemptRotationToDeviceOrientation();
    }
}

std::shared_ptr<ViewController> Window::frontmostViewController() const {
    auto c = rootViewController_;
    while (c && c->presentedViewController())
        c = c->presentedViewController();
    return c;
}

} // namespace ui
