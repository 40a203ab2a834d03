/*
 * Runs a screen's life: it loads the view lazily, tracks its appearance state and passes that
 * state to children whose views sit inside its view, and keeps parent and child links with weak
 * back references. Modal presentation always starts from the outermost container. It adds the
 * presented view to the window, begins both appearance changes, and finishes them at once or after
 * kTransitionDuration through runTransition. Once presentation finishes, the covered view comes
 * off the window and the sibling below it is remembered. Dismissal puts that view back in the same
 * place, then removes the presented view and clears both links. Each controller has at most one
 * pending transition, and a new one completes the old one first.
 */
#include "platform/ui/ViewController.h"

#include "platform/rt/Log.h"
#include "platform/rt/Timer.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // A transition that never ended must not call back into a half-destroyed controller.
    pendingFinish_ = nullptr;
    transitionTimer_.reset();
}

std::shared_ptr<View> ViewController::view() {
    // loadingView_ stops a call to view() from inside loadView from loading again; such a call
    // returns whatever setView has set so far, which may be null.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // A loadView override that sets no view still gets a screen-size view, but without the
        // default's autoresizing mask and white background.
        if (!view_)
            setView(std::make_shared<View>(Screen::bounds()));
        loadingView_ = false;
        // viewDidLoad runs once view_ is set and the flag is cleared, so it can use view() freely.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view stops naming this controller, so its responder chain no longer leads here.
    if (view_)
        view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_)
        view_->setViewController(shared_from_this());
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->setBackgroundColor(Color::white());
    setView(v);
}

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem_.setTitle(title);
    tabBarItem_.setTitle(title);
}

// Appearance.

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (!view_)
        return out;
    // Only children whose views are in this view's subtree follow along; a child whose view is not
    // placed there hears nothing.
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendantOf(view_.get()))
            out.push_back(c);
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated begin returns before the loop, so children are not told either.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
            return;
        // The view is loaded before viewWillAppear, so the hook always sees one.
        view();
        appearance_ = Appearance::Appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto self = sharedController(); // a callback may drop the last owner
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        // An end with no begin before it, or a second end, changes nothing, for this controller or
        // its children.
        return;
    }
    // The children are found again here, so only those still inside the view at the end are ended.
    for (auto& child : childrenForAppearance())
        child->endAppearanceTransition();
}

// Transitions.

void ViewController::finishPendingTransition() {
    if (!pendingFinish_)
        return;
    auto finish = std::move(pendingFinish_);
    // The callback is moved out and the slot cleared before it runs, so a finish that starts a new
    // transition does not have its own pending callback wiped.
    pendingFinish_ = nullptr;
    transitionTimer_.reset();
    finish();
}

void ViewController::runTransition(bool animated, std::function<void()> finish) {
    // Any earlier transition completes first, so at most one finish is ever pending.
    finishPendingTransition();
    if (!animated) {
        finish();
        return;
    }
    pendingFinish_ = std::move(finish);
    // The timer belongs to this controller, so it cannot fire after the controller is gone.
    transitionTimer_ = rt::Timer::create(kTransitionDuration, false, [this] {
        // The finish may drop this controller's last owner; the local reference keeps it alive
        // until the call returns.
        auto keep = shared_from_this();
        finishPendingTransition();
    });
}

// Containment.

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    // A null child, this controller, or a child already here is ignored.
    if (!child || child.get() == this || child->parent_.lock().get() == this)
        return;
    // The child leaves its old parent first (which calls its
    // didMoveToParentViewController(nullptr)); only willMove is called for the new parent.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = sharedController();
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent)
        return;
    // The parent's list may hold the last owning pointer, so this one keeps the controller alive
    // through the erase and the hook.
    auto self = sharedController();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The walk starts at the parent, so this controller itself is never returned.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p))
            return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p))
            return tab;
    return nullptr;
}

Rect ViewController::frameForChild(const ViewController*) const {
    return view_ ? view_->bounds() : Screen::bounds();
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (view_)
        if (auto s = view_->superview())
            return s;
    return presenting_.lock();
}

// Presentation.

std::shared_ptr<ViewController> ViewController::outermostController() {
    auto c = sharedController();
    while (auto p = c->parent_.lock())
        c = p;
    return c;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    // The first controller, from this one upward, with a presenting link answers, so a child
    // inside a presented stack reports the stack's presenter.
    for (auto c = std::const_pointer_cast<ViewController>(
             std::static_pointer_cast<const ViewController>(shared_from_this()));
         c; c = c->parent_.lock())
        if (auto p = c->presenting_.lock())
            return p;
    return nullptr;
}

bool ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    // A child inside a navigation stack that presents makes the stack the presenter, and the
    // stack's presented_ is then set.
    auto presenter = outermostController();
    if (!controller || controller == presenter || controller->parent_.lock() || controller->presenting_.lock()) {
        OMBRA_LOG("refused: the controller is already shown");
        return false;
    }
    if (presenter->presented_) {
        OMBRA_LOG("refused: a controller is already presented here");
        return false;
    }
    auto window = presenter->view_ ? presenter->view_->window() : nullptr;
    if (!window) {
        OMBRA_LOG("refused: the presenting controller is not in a window");
        return false;
    }
    presenter->finishPendingTransition();
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->beingPresented_ = true;

    auto shown = controller->view();
    // The presented view fills the window and follows its size; added last, it is the front-most
    // subview.
    shown->setFrame(window->bounds());
    shown->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    window->addSubview(shown);

    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // A raw pointer is captured because the closure is stored in the presenter's pendingFinish_; a
    // shared_ptr to the presenter there would keep it alive through itself.
    ViewController* p = presenter.get();
    presenter->runTransition(animated, [p, controller, completion] { p->finishPresentation(controller, completion); });
    return true;
}

void ViewController::finishPresentation(std::shared_ptr<ViewController> presented, std::function<void()> completion) {
    auto self = sharedController();
    // Full-screen presentation takes the covered view off the window once the new one is in place. The view
    // just below it is kept so the dismissal puts it back in the same place, under anything (an alert) that
    // was over it.
    if (view_ && view_->superview() && view_->superview().get() == view_->window().get()) {
        const auto& siblings = view_->superview()->subviews();
        auto at = std::find(siblings.begin(), siblings.end(), view_);
        // With window subviews [A, covered, alert, presented], A is remembered; when the covered
        // view is the first one, nothing is.
        coveredBelow_ = at == siblings.begin() ? std::weak_ptr<View>() : std::weak_ptr<View>(*(at - 1));
        view_->removeFromSuperview();
    }
    // The presenter's viewDidDisappear comes before the presented one's viewDidAppear, as the
    // class documents.
    endAppearanceTransition();
    presented->endAppearanceTransition();
    presented->beingPresented_ = false;
    // The front-most controller changed, so orientation is asked again.
    InterfaceRotation::attemptRotationToDeviceOrientation();
    if (completion)
        completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> presenter, target;
    // This controller presents something, so that is the target; otherwise its outermost container
    // is dismissed from whatever presented it.
    if (presented_) {
        presenter = sharedController();
        target = presented_;
    } else {
        auto outer = outermostController();
        presenter = outer->presenting_.lock();
        target = outer;
    }
    // A second dismissal while one is running does nothing.
    if (!presenter || !target || target->beingDismissed_)
        return;
    presenter->finishPendingTransition();
    target->finishPendingTransition();
    // Whatever the dismissed controller presents goes with it.
    if (target->presented_)
        target->dismissViewController(false);

    auto window = target->view_ ? target->view_->window() : nullptr;
    target->beingDismissed_ = true;
    if (window) {
        auto back = presenter->view();
        back->setFrame(window->bounds());
        if (!back->superview()) {
            // std::exchange clears the remembered sibling. If A is still on the window, the view
            // goes just above it; otherwise it goes to index 0, behind everything.
            auto below = std::exchange(presenter->coveredBelow_, {}).lock();
            if (below && below->superview() == window)
                window->insertSubviewAbove(back, below.get());
            else
                window->insertSubview(back, 0);
        }
    }
    target->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
    ViewController* p = presenter.get();
    presenter->runTransition(animated, [p, target, completion] { p->finishDismissal(target, completion); });
}

void ViewController::finishDismissal(std::shared_ptr<ViewController> presented, std::function<void()> completion) {
    auto self = sharedController();
    // The view leaves the window before the appearance ends, and the links are cleared only after
    // both ends, so the hooks still see presentingViewController.
    if (presented->view_)
        presented->view_->removeFromSuperview();
    presented->endAppearanceTransition();
    endAppearanceTransition();
    // The parameter still holds the presented controller, so dropping presented_ cannot free it
    // during the remaining lines.
    presented_.reset();
    presented->presenting_.reset();
    presented->beingDismissed_ = false;
    InterfaceRotation::attemptRotationToDeviceOrientation();
    if (completion)
        completion();
}

} // namespace ui
