/*
 * Keeps a stack of child screens, where the last child is the top one shown. Push, the pops and
 * setViewControllers each finish any pending transition first, then change the children, then
 * place the incoming view and refresh the bar and layout. transition runs the appearance callbacks
 * and takes the outgoing views off afterwards. Content frames depend on the bar and the tab bar,
 * so layoutContent runs whenever either changes. A pan recognizer on the view decides whether a
 * rightward swipe may begin, then pops if the swipe went far or fast enough.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/ConditionalPanGestureRecognizer.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBarController.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The bar exists before the view loads, so items and bar settings can be applied early.
NavigationController::NavigationController() : bar_(std::make_shared<NavigationBar>()) {}

std::weak_ptr<NavigationController> NavigationController::weakSelf() {
    return std::static_pointer_cast<NavigationController>(sharedController());
}

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    // A null root leaves the stack empty.
    if (root)
        nav->setViewControllers({std::move(root)}, false);
    return nav;
}

void NavigationController::loadView() {
    auto v = std::make_shared<ContainerView>(Screen::bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->setBackgroundColor(Color::white());
    // The view and the bar may outlive the stack (a caller keeps them); they call back only while it lives.
    auto weak = weakSelf();
    // The container's layout is relayed to layoutContent, which frames the bar and the top view.
    v->onLayout = [weak] {
        if (auto self = weak.lock())
            self->layoutContent();
    };
    bar_->onBack = [weak] {
        if (auto self = weak.lock())
            self->popViewController(true);
    };
    setView(v);
    v->addSubview(bar_);
    // A root given before the view loaded gets its view placed here.
    if (auto top = topViewController())
        showChildView(top, nullptr);
    layoutContent();
    installBackSwipe();
}

namespace {
constexpr double kEdgeWidth = 20;    // a back swipe from this close to the left edge is an edge swipe
constexpr double kPopDistance = 0.3; // share of the width a slow swipe must cover to go back
constexpr double kPopSpeed = 300;    // points per second that go back whatever the distance
} // namespace

void NavigationController::installBackSwipe() {
    auto weak = weakSelf();
    // Runs before the pan begins. d is the movement so far and start is where the touch began in
    // window coordinates. The pan is allowed only with two or more screens, a top screen that
    // allows interactive pops, and movement that is rightward and more horizontal than vertical. A
    // movement of (10, -12) is refused. The edge or full-screen flag then decides, depending on
    // where the touch started.
    auto pan = ConditionalPanGestureRecognizer::create([weak](Point d, Point start) {
        auto self = weak.lock();
        if (!self)
            return false;
        auto& stack = self->childViewControllers();
        if (stack.size() < 2 || stack.back()->interactivePopDisabled())
            return false;
        if (d.x <= 0 || std::abs(d.y) > std::abs(d.x))
            return false;
        bool edge = self->view()->convertPointFromWindow(start).x < kEdgeWidth;
        return edge ? self->edgePopEnabled_ : self->fullScreenPopEnabled_;
    });
    std::weak_ptr<ConditionalPanGestureRecognizer> weakPan = pan;
    pan->addTarget([weak, weakPan](GestureRecognizer& r) {
        auto p = weakPan.lock();
        auto self = weak.lock();
        if (!p || !self || r.state() != GestureState::Ended)
            return;
        // On release, a swipe stays only if it is both short and slow. On a 320-point view the
        // threshold is 96 points, so 80 points at 200 points per second stays and 80 points at 400
        // pops. performBackSwipe checks the rules again before popping.
        Point t = p->translationInView(nullptr), v = p->velocityInView(nullptr);
        if (t.x < self->view()->width() * kPopDistance && v.x < kPopSpeed)
            return;
        self->performBackSwipe(self->view()->convertPointFromWindow(p->startLocation()).x < kEdgeWidth);
    });
    view()->addGestureRecognizer(pan);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

// A controller presented over the stack wins, then one presented by the top screen. Only one level
// of presentation is followed.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController())
        return presented;
    auto top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

// Appearance events reach only the top screen, never the screens under it.
std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    auto top = topViewController();
    if (!top)
        return {};
    return {top};
}

// Before the view loads, the screen bounds stand in for the view bounds. A null child counts as
// extending under all edges.
Rect NavigationController::frameForChild(const ViewController* child) const {
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds() : Screen::bounds();
    unsigned edges = child ? child->edgesForExtendedLayout() : RectEdgeAll;
    double top = 0, bottom = b.height();
    // Content starts below the status bar and the nav bar when the bar shows and the child either
    // doesn't extend under the top or the bar is opaque. Otherwise it starts at 0, under the bar.
    if (!barHidden_ && (!(edges & RectEdgeTop) || !bar_->isTranslucent()))
        top = StatusBar::kHeight + NavigationBar::kHeight;
    if (auto tab = tabBarController()) {
        // The same rule applies at the bottom: a shown tab bar takes its height off unless the
        // child extends under it and the tab bar is translucent.
        if (tab->isTabBarShown() && (!(edges & RectEdgeBottom) || !tab->tabBar()->isTranslucent()))
            bottom -= tab->tabBar()->frame().height();
    }
    // The height is clamped to zero so a small view never gives a negative frame.
    return {0, top, b.width(), std::max(0.0, bottom - top)};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded())
        return;
    auto v = view();
    bar_->setFrame({0, StatusBar::kHeight, v->width(), NavigationBar::kHeight});
    bar_->setHidden(barHidden_);
    // The bar is raised on every layout so child views inserted later never cover it.
    v->bringSubviewToFront(bar_.get());
    // Only a top view that sits in this container is framed, so views placed elsewhere are left
    // alone.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == v)
        top->view()->setFrame(frameForChild(top.get()));
}

void NavigationController::showChildView(const std::shared_ptr<ViewController>& child, const View* above) {
    if (!isViewLoaded())
        return;
    auto v = view();
    auto cv = child->view();
    cv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    cv->setFrame(frameForChild(child.get()));
    if (cv->superview() == v)
        return;
    // On a pop, the incoming view goes below the outgoing one, so the leaving screen stays on top
    // until it is taken off. On a push, the incoming view goes directly below the bar.
    if (above)
        v->insertSubviewBelow(cv, above);
    else
        v->insertSubviewBelow(cv, bar_.get());
}

void NavigationController::updateBar() {
    auto& stack = childViewControllers();
    auto top = topViewController();
    // The back button shows whenever more than one screen is on the stack.
    bar_->showItem(top ? &top->navigationItem() : nullptr, stack.size() > 1);
    if (auto tab = tabBarController())
        tab->updateTabBar();
    // The layout runs again because frames depend on the bar and the tab bar just refreshed.
    layoutContent();
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated, std::vector<std::shared_ptr<ViewController>> removed,
                                      bool pushed) {
    // The appearance callbacks run only while the stack is visible, and never for a screen that is
    // both leaving and arriving.
    bool visible = isVisible();
    if (visible) {
        if (from && from != to)
            from->beginAppearanceTransition(false, animated);
        if (to && to != from)
            to->beginAppearanceTransition(true, animated);
    }
    auto container = isViewLoaded() ? view() : nullptr;
    // The transition animates only when it is both asked for and visible. The container is
    // captured now, so views are removed only if they are still inside it.
    runTransition(animated && visible, [this, from, to, removed, visible, container, pushed] {
        auto takeOff = [&](const std::shared_ptr<ViewController>& c) {
            // The arriving screen's view is never taken off, even if it is also listed as leaving
            // or removed.
            if (c && c != to && c->isViewLoaded() && container && c->view()->superview() == container)
                c->view()->removeFromSuperview();
        };
        takeOff(from);
        for (auto& r : removed)
            takeOff(r);
        if (visible) {
            if (from && from != to)
                from->endAppearanceTransition();
            if (to && to != from)
                to->endAppearanceTransition();
        }
        // didMoveToParentViewController is called only for pushes, and only if the screen is still
        // a child when the transition finishes.
        if (pushed && to && to->parentViewController().get() == this)
            to->didMoveToParentViewController(this);
    });
}

void NavigationController::watchItem(const std::shared_ptr<ViewController>& child) {
    std::weak_ptr<ViewController> weakChild = child;
    auto weakSelf =
        std::weak_ptr<NavigationController>(std::static_pointer_cast<NavigationController>(sharedController()));
    // This assignment replaces any earlier onChange. Edits to the item refresh the bar only while
    // its screen is on top, and both sides are held weakly.
    child->navigationItem().onChange = [weakSelf, weakChild] {
        auto self = weakSelf.lock();
        if (self && weakChild.lock() == self->topViewController())
            self->updateBar();
    };
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    // A screen already in a stack, or one presented elsewhere, is refused.
    if (!controller || controller->parentViewController() || controller->presentingViewController())
        return;
    finishPendingTransition();
    auto from = topViewController();
    addChildViewController(controller);
    watchItem(controller);
    showChildView(controller, nullptr);
    updateBar();
    transition(from, controller, animated, {}, true);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    finishPendingTransition();
    auto& stack = childViewControllers();
    // The root never pops: with fewer than two screens, nothing happens and null is returned.
    if (stack.size() < 2)
        return nullptr;
    auto from = stack.back();
    auto to = stack[stack.size() - 2];
    // The screen leaves the children first, so updateBar and the frames already see the shorter
    // stack.
    from->willMoveToParentViewController(nullptr);
    from->removeFromParentViewController();
    showChildView(to, from->isViewLoaded() ? from->view().get() : nullptr);
    updateBar();
    transition(from, to, animated, {}, false);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    auto& stack = childViewControllers();
    if (stack.empty())
        return {};
    return popToViewController(stack.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                       bool animated) {
    finishPendingTransition();
    // The stack is copied because removeFromParentViewController changes the children during the
    // loop.
    auto stack = childViewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](auto& c) { return c.get() == target; });
    // A target that is missing or already on top pops nothing. For a stack A, B, C, D with target
    // B, C and D are popped and returned in stack order, and the transition goes from D to B.
    if (it == stack.end() || it + 1 == stack.end())
        return {};
    auto to = *it;
    auto from = stack.back();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
    for (auto& c : popped) {
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    showChildView(to, from->isViewLoaded() ? from->view().get() : nullptr);
    updateBar();
    transition(from, to, animated, popped, false);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    finishPendingTransition();
    auto from = topViewController();
    auto old = childViewControllers();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Old children missing from the new list leave the stack now. Their views go later, in
    // transition, or right away if the top stays the same.
    for (auto& c : old) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
            removed.push_back(c);
        }
    }
    for (auto& c : controllers) {
        if (!c || c->parentViewController().get() == this)
            continue;
        addChildViewController(c);
        watchItem(c);
    }
    auto& children = mutableChildren();
    // The children are replaced with the new list in its own order, with nulls and duplicates
    // dropped. Example: old [A, B] and new [B, C, C] gives [B, C]; A is removed and the transition
    // goes from B to C.
    std::vector<std::shared_ptr<ViewController>> ordered;
    for (auto& c : controllers)
        if (c && std::find(ordered.begin(), ordered.end(), c) == ordered.end())
            ordered.push_back(c);
    children = ordered;
    auto to = topViewController();
    if (to)
        showChildView(to, nullptr);
    updateBar();
    // When the top is unchanged, no appearance transition runs, so the removed screens' views are
    // taken off right away.
    if (from == to) {
        for (auto& r : removed)
            if (r->isViewLoaded() && isViewLoaded() && r->view()->superview() == view())
                r->view()->removeFromSuperview();
        return;
    }
    transition(from, to, animated, removed, true);
}

// The animation flag is ignored: the bar hides at once and the frames are computed again.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

// The swipe rules are checked again, because the stack or flags may have changed since the pan
// began. The result tells whether a pop happened.
bool NavigationController::performBackSwipe(bool fromScreenEdge) {
    auto& stack = childViewControllers();
    if (stack.size() < 2 || stack.back()->interactivePopDisabled())
        return false;
    if (fromScreenEdge ? !edgePopEnabled_ : !fullScreenPopEnabled_)
        return false;
    popViewController(true);
    return true;
}

bool NavigationController::shouldAutorotate() const {
    auto top = topViewController();
    // Rotation, orientations and status bar style follow the top screen, with defaults when the
    // stack is empty.
    return top ? top->shouldAutorotate() : true;
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

StatusBarStyle NavigationController::preferredStatusBarStyle() const {
    auto top = topViewController();
    return top ? top->preferredStatusBarStyle() : StatusBarStyle::Default;
}

} // namespace ui
