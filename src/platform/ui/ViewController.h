#pragma once

#include "platform/ui/NavigationItem.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Responder.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class Timer;
}

namespace ui {

class NavigationController;
class TabBarController;
class Window;

// Edges of a screen whose content may run under the bars.
enum RectEdge : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1,
    RectEdgeLeft = 2,
    RectEdgeBottom = 4,
    RectEdgeRight = 8,
    RectEdgeAll = 15
};

// A screen: owns one view, made on first use (loadView, then viewDidLoad), and hears when that view appears and
// disappears, in this order for any change of screens: the leaving screen's viewWillDisappear, the coming
// screen's viewWillAppear, then the leaving screen's viewDidDisappear and the coming screen's viewDidAppear.
// A change without animation ends at once; an animated one ends kTransitionDuration later on the clock.
// Containers (navigation stacks, tab bars) pass appearance on to the children they show.
//
// Controllers are held by shared_ptr: a parent owns its children, a presenter owns what it presents, and the
// back references are weak. Main thread only.
class ViewController : public Responder {
public:
    static constexpr double kTransitionDuration = 0.35;

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    ~ViewController() override;

    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // The view, loaded on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Sets the view without loading (used by loadView overrides); the controller becomes its next responder.
    void setView(std::shared_ptr<View> view);
    // Makes the view; the default is a plain view the size of the screen that follows its superview's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void didReceiveMemoryWarning() {}

    Appearance appearance() const { return appearance_; }
    // Visible on screen (appeared, or appearing).
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
    // Starts or ends an appearance change of this controller and the children it shows; a begin that changes
    // nothing (appearing while appeared) is ignored, and so is the end that belongs to it.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Title, navigation and tab entries. Setting the title also sets the navigation item's and tab item's.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { adjustsScrollViewInsets_ = on; }
    // The screen refuses the back swipe of its navigation stack (it needs its own pans).
    bool interactivePopDisabled() const { return interactivePopDisabled_; }
    void setInteractivePopDisabled(bool disabled) { interactivePopDisabled_ = disabled; }

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    // The nearest navigation stack or tab bar controller above this one (itself not included).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation. Refused (false, and the completion never runs) while the presenting controller
    // already presents one, when the controller is already shown somewhere, or when the presenting one is not
    // in a window. The presenting controller is the outermost container of this one.
    bool presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents; or, when it presents nothing, the presentation it belongs to.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Orientation and status bar, asked of the front-most full-screen controller.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return OrientationMaskAllButUpsideDown; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Portrait;
    }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }

    // The frame the controller's view gets inside its container; containers override for their children.
    virtual Rect frameForChild(const ViewController* child) const;

    // The view's superview, else the presenting controller, else nothing.
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // The children that follow this controller's appearance; the default is every child whose view is inside
    // this controller's view.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

    // Containers keep their children in their own order (a navigation stack).
    std::vector<std::shared_ptr<ViewController>>& mutableChildren() { return children_; }

    // Ends the running animated change at once (a new change starts).
    void finishPendingTransition();
    // Runs `finish` at once, or kTransitionDuration later when animated; finishPendingTransition() runs it early.
    void runTransition(bool animated, std::function<void()> finish);

private:
    friend class Window;
    std::shared_ptr<ViewController> outermostController();
    void finishPresentation(std::shared_ptr<ViewController> presented, std::function<void()> completion);
    void finishDismissal(std::shared_ptr<ViewController> presented, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    bool transitionAnimated_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    unsigned edgesForExtendedLayout_ = RectEdgeAll;
    bool adjustsScrollViewInsets_ = true;
    bool interactivePopDisabled_ = false;

    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<View> coveredBelow_; // the window's view under this one while a presentation covers it
    bool beingPresented_ = false;
    bool beingDismissed_ = false;

    std::unique_ptr<rt::Timer> transitionTimer_;
    std::function<void()> pendingFinish_;
};

} // namespace ui
