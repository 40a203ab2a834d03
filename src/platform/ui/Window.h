#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ViewController;

// The root of a view tree that is on screen. A view knows it is visible when the root of its tree is a
// window, and its move hooks run when that changes.
//
// This is the view-level shell only: it fills the screen, can be made the key window, and runs the layout
// pass that marked views ask for. The controller-level parts (root view controller, presented controllers,
// status bar and orientation) are added by the controller layer.
class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<Window> keyWindow();

    // Coalesces the layout requests of the tree into one pass on the main loop.
    void scheduleLayoutPass();
    bool layoutPassScheduled() const { return layoutScheduled_; }

    // The controller whose view fills the window; replacing it makes the old one disappear and the new one
    // appear. The front-most controller is the last one presented over the root (the root when none is).
    void setRootViewController(std::shared_ptr<ViewController> controller);
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    std::shared_ptr<ViewController> frontmostViewController() const;

private:
    bool layoutScheduled_ = false;
    std::shared_ptr<ViewController> rootViewController_;
};

} // namespace ui
