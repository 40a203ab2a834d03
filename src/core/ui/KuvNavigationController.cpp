/*
 * Wraps the platform stack: create pushes an optional root, the bar is styled once the view loads,
 * and each push past the root hides the tab bar. A push that puts its screen on top of two or more
 * screens also gives it a back button that pops one screen.
 */
#include "core/ui/KuvNavigationController.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"

std::shared_ptr<KuvNavigationController> KuvNavigationController::create(std::shared_ptr<ui::ViewController> root) {
    auto nav = std::make_shared<KuvNavigationController>();
    if (root)
        nav->pushViewController(std::move(root), false);
    return nav;
}

void KuvNavigationController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    navigationBar()->setTranslucent(true);
    navigationBar()->setBarTintColor(ui::Color::white());
}

void KuvNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    // A null controller, or one already inside a container or presented, goes straight to the
    // platform push with none of the changes below.
    if (!controller || controller->parentViewController() || controller->presentingViewController())
        return ui::NavigationController::pushViewController(std::move(controller), animated);
    // Tested before the push, so the root keeps the tab bar and every later screen hides it.
    if (!viewControllers().empty())
        controller->setHidesBottomBarWhenPushed(true);
    auto pushed = controller;
    ui::NavigationController::pushViewController(std::move(controller), animated);
    // If the platform push did not leave this controller on top of at least two screens, no button
    // is added.
    if (viewControllers().size() < 2 || topViewController() != pushed)
        return;
    // A screen that made its own way back (one that skips screens below it) keeps it.
    if (pushed->navigationItem().leftBarButtonItem())
        return;

    auto back = ui::Button::create(ui::ButtonType::Custom);
    back->setImage(ui::Image::named(kBackImage), ui::StateNormal);
    back->setFrame({0, 0, 15, 40});
    back->setTitleEdgeInsets({0, 3, 0, 0});
    back->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // The target is passed as a weak pointer to this stack, so the stack is not held by the
    // buttons on its own screens.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    back->addTarget(weak, rt::weakCallback(this, [](auto self, ui::Control&) { self->popTheCurrentViewController(); }),
                    ui::TouchUpInside);
    pushed->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
}

void KuvNavigationController::popTheCurrentViewController() {
    popViewController(true);
}
