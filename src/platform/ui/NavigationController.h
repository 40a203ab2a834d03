#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

// A stack of screens with a bar on top. The top screen's view fills the area under the bar (or the whole
// view, for a screen that extends under a translucent bar); pushing and popping change the stack at once and
// run the appearance changes as every screen change does. A screen below the top gets a back button unless
// its own left item replaces it. The back swipe (from the screen's edge, or anywhere when the full-screen
// switch is on) pops unless a switch or the top screen refuses it.
class NavigationController : public ViewController {
public:
    NavigationController();
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);

    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    bool interactivePopGestureEnabled() const { return edgePopEnabled_; }
    void setInteractivePopGestureEnabled(bool on) { edgePopEnabled_ = on; }
    bool fullScreenPopGestureEnabled() const { return fullScreenPopEnabled_; }
    void setFullScreenPopGestureEnabled(bool on) { fullScreenPopEnabled_ = on; }
    // The user's back swipe, from the left edge or from anywhere on the screen; true when it popped.
    bool performBackSwipe(bool fromScreenEdge);

    void loadView() override;
    Rect frameForChild(const ViewController* child) const override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    StatusBarStyle preferredStatusBarStyle() const override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    void layoutContent();
    void updateBar();
    void showChildView(const std::shared_ptr<ViewController>& child, const View* above);
    // Runs the appearance change from one top screen to another; `pushed` when `to` joined the stack now.
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                    std::vector<std::shared_ptr<ViewController>> removed, bool pushed);
    void watchItem(const std::shared_ptr<ViewController>& child);
    void installBackSwipe();
    std::weak_ptr<NavigationController> weakSelf();

    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    bool edgePopEnabled_ = true;
    bool fullScreenPopEnabled_ = true;
};

} // namespace ui
