/*
 * A container controller that shows one child view at a time above a TabBar and switches children
 * on tab taps or calls. Each switch runs the children's appearance transitions, but only while the
 * controller is visible. updateTabBar re-reads the children's items and selection into the bar and
 * then calls layoutContent. layoutContent frames the bar at the bottom and frames the selected
 * child through frameForChild, which decides whether the child runs under the bar.
 */
#include "platform/ui/TabBarController.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) {}

void TabBarController::loadView() {
    auto v = std::make_shared<ContainerView>(Screen::bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->setBackgroundColor(Color::white());
    // The view and the bar may outlive the controller; they call back only while it lives.
    v->onLayout = rt::weakCallback(this, [](auto self) { self->layoutContent(); });
    tabBar_->onTap = rt::weakCallback(this, [](auto self, size_t index) { self->selectByUser(index); });
    setView(v);
    v->addSubview(tabBar_);
    showSelectedView();
    layoutContent();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    auto old = childViewControllers();
    auto previous = selectedViewController();
    bool visible = isVisible();
    // The outgoing child is told it is disappearing before any child is removed.
    if (previous && visible)
        previous->beginAppearanceTransition(false, false);
    for (auto& c : old) {
        c->willMoveToParentViewController(nullptr);
        if (c->isViewLoaded() && isViewLoaded() && c->view()->superview() == view())
            c->view()->removeFromSuperview();
        c->removeFromParentViewController();
    }
    for (auto& c : controllers) {
        if (!c)
            continue;
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    // The selection resets to the first child, or to kNoSelection when nothing is left.
    selected_ = childViewControllers().empty() ? kNoSelection : 0;
    updateTabBar();
    showSelectedView();
    auto now = selectedViewController();
    // The incoming child is only told to appear when it differs from the outgoing one.
    if (now && visible && now != previous)
        now->beginAppearanceTransition(true, false);
    if (previous && visible)
        previous->endAppearanceTransition();
    if (now && visible)
        now->endAppearanceTransition();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    auto& list = childViewControllers();
    return selected_ < list.size() ? list[selected_] : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto& list = childViewControllers();
    auto it = std::find(list.begin(), list.end(), controller);
    if (it != list.end())
        setSelectedIndex(static_cast<size_t>(it - list.begin()));
}

void TabBarController::setSelectedIndex(size_t index) {
    auto& list = childViewControllers();
    // An out-of-range index or the current index returns early, with no transitions.
    if (index >= list.size() || index == selected_)
        return;
    // A half-finished transition is settled before new appearance calls start.
    finishPendingTransition();
    auto from = selectedViewController();
    auto to = list[index];
    bool visible = isVisible();
    if (visible) {
        if (from)
            from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false);
    }
    selected_ = index;
    // The new view goes in below the bar before the old one is taken out.
    showSelectedView();
    // The old view is removed only if it still hangs directly in this view.
    if (from && from->isViewLoaded() && isViewLoaded() && from->view()->superview() == view())
        from->view()->removeFromSuperview();
    updateTabBar();
    if (visible) {
        if (from)
            from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
}

bool TabBarController::selectByUser(size_t index) {
    auto& list = childViewControllers();
    if (index >= list.size())
        return false;
    auto target = list[index];
    auto delegate = delegate_.lock();
    // The delegate can veto a tap. A vetoed tap, or an index out of range, returns false and
    // leaves the selection alone.
    if (delegate && !delegate->shouldSelectViewController(*this, *target))
        return false;
    setSelectedIndex(index);
    if (delegate)
        delegate->didSelectViewController(*this, *target);
    return true;
}

// Only the selected child gets forwarded appearance calls.
std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
    auto selected = selectedViewController();
    if (!selected)
        return {};
    return {selected};
}

bool TabBarController::isTabBarShown() const {
    if (tabBarHidden_)
        return false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        // Any controller in the selected stack that hides the bottom bar hides it, not just the
        // top one.
        for (auto& c : nav->viewControllers())
            if (c->hidesBottomBarWhenPushed())
                return false;
    }
    return true;
}

void TabBarController::setTabBarHidden(bool hidden) {
    tabBarHidden_ = hidden;
    updateTabBar();
}

void TabBarController::updateTabBar() {
    std::vector<TabBarItem*> items;
    std::weak_ptr<TabBar> bar = tabBar_;
    for (auto& c : childViewControllers()) {
        items.push_back(&c->tabBarItem());
        // Item changes only re-lay out the bar, and they reach it weakly.
        c->tabBarItem().onChange = [bar] {
            if (auto b = bar.lock())
                b->setNeedsLayout();
        };
    }
    // The bar is rebuilt only when the list of item pointers differs, so its buttons survive a
    // plain re-selection.
    if (items != tabBar_->items())
        tabBar_->setItems(items);
    if (selected_ != kNoSelection)
        tabBar_->setSelectedIndex(selected_);
    layoutContent();
}

Rect TabBarController::frameForChild(const ViewController* child) const {
    // A const_cast is used to call view(). The screen bounds stand in until the view exists.
    Rect b = isViewLoaded() ? const_cast<TabBarController*>(this)->view()->bounds() : Screen::bounds();
    // A navigation stack fills the whole view and keeps its own screens clear of the bar.
    if (dynamic_cast<const NavigationController*>(child) || !isTabBarShown())
        return b;
    unsigned edges = child ? child->edgesForExtendedLayout() : RectEdgeAll;
    if ((edges & RectEdgeBottom) && tabBar_->isTranslucent())
        return b;
    // The child stops above the bar. For example, 480-point-tall bounds give a 431-point child.
    // This holds only when the child does not extend under the bottom edge or the bar is opaque.
    return {b.x(), b.y(), b.width(), std::max(0.0, b.height() - TabBar::kHeight)};
}

void TabBarController::showSelectedView() {
    auto selected = selectedViewController();
    if (!selected || !isViewLoaded())
        return;
    auto v = view();
    auto cv = selected->view();
    cv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    cv->setFrame(frameForChild(selected.get()));
    // The child view goes below the bar, so the bar stays on top.
    if (cv->superview() != v)
        v->insertSubviewBelow(cv, tabBar_.get());
}

void TabBarController::layoutContent() {
    if (!isViewLoaded())
        return;
    auto v = view();
    tabBar_->setFrame({0, v->height() - TabBar::kHeight, v->width(), TabBar::kHeight});
    tabBar_->setHidden(!isTabBarShown());
    // The bar is brought to the front again, in case other subviews were added above it.
    v->bringSubviewToFront(tabBar_.get());
    if (auto selected = selectedViewController(); selected && selected->isViewLoaded()) {
        selected->view()->setFrame(frameForChild(selected.get()));
        // The navigation stack is asked to lay out again, since whether the bar shows can change
        // with its contents.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(selected); nav && nav->isViewLoaded())
            nav->view()->setNeedsLayout();
    }
}

bool TabBarController::shouldAutorotate() const {
    auto s = selectedViewController();
    // Rotation, orientations and status bar style follow the selected child. Defaults apply when
    // there is none.
    return s ? s->shouldAutorotate() : true;
}

unsigned TabBarController::supportedInterfaceOrientations() const {
    auto s = selectedViewController();
    return s ? s->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

StatusBarStyle TabBarController::preferredStatusBarStyle() const {
    auto s = selectedViewController();
    return s ? s->preferredStatusBarStyle() : StatusBarStyle::Default;
}

} // namespace ui
