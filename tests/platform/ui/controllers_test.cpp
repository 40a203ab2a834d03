/*
 * Checks the view-controller layer against the order of lifecycle calls: lazy view loading,
 * navigation push and pop, modal presentation and its refusals, tab switching and its delegate,
 * bar layout, back buttons and back swipes, cross-dissolve root swaps and interface rotation.
 * Screen appends each lifecycle callback to the fixture's shared log as "name.call", and take()
 * hands back what was logged since the last take. Calls made at once show up in the log
 * immediately. Animated steps finish only when loop.advance moves the clock past their duration,
 * so each test checks the log both before and after advancing. TouchSimulator drives the window's
 * own hit testing, so taps and pans reach whatever view is front-most.
 */
#include "UiFixture.h"
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageTitleMenu.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTransition.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::NavigationController;
using ui::ViewController;
using Log = std::vector<std::string>;

// A screen that writes every lifecycle call into a shared log as "name.call".
class Screen : public ViewController {
public:
    // The log is not owned: it must outlive the screen, which is why ControllerTest passes the
    // fixture's log.
    Screen(std::string name, Log* log) : name(std::move(name)), log(log) {}
    void viewDidLoad() override { log->push_back(name + ".load"); }
    void viewWillAppear(bool) override { log->push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log->push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log->push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + ".didDisappear"); }
    unsigned supportedInterfaceOrientations() const override { return orientations; }
    // Portrait-only unless a test widens it, as the rotation test does for its player.
    unsigned orientations = ui::OrientationMaskPortrait;
    std::string name;
    Log* log;
};

class ControllerTest : public UiTest {
protected:
    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, &log); }
};

TEST_F(ControllerTest, TheViewLoadsOnceOnFirstUse) {
    auto a = screen("a");
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log.empty());
    // Asking for the view is what loads it; the second call must return the same view without
    // loading again.
    auto v = a->view();
    EXPECT_EQ(a->view(), v);
    EXPECT_EQ(take(), (Log{"a.load"}));
    EXPECT_EQ(v->nextResponder(), a); // the controller is its view's next responder
}

TEST_F(ControllerTest, PushAndPopRunTheLifecycleInPlatformOrder) {
    auto root = screen("root");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    EXPECT_EQ(take(), (Log{"root.load", "root.willAppear", "root.didAppear"}));

    auto detail = screen("detail");
    nav->pushViewController(detail, true);
    EXPECT_EQ(nav->topViewController(), detail); // the stack changes at once
    // The will-calls run synchronously when the push starts, after the new screen's load.
    EXPECT_EQ(take(), (Log{"detail.load", "root.willDisappear", "detail.willAppear"}));
    loop.advance(ViewController::kTransitionDuration);
    // The did-calls wait for the animation to end on the clock.
    EXPECT_EQ(take(), (Log{"root.didDisappear", "detail.didAppear"}));
    EXPECT_FALSE(root->view()->window()); // the covered screen leaves the window

    auto popped = nav->popViewController(false);
    EXPECT_EQ(popped, detail);
    // Without animation all four calls run at once, the two will-calls before the two did-calls.
    EXPECT_EQ(take(), (Log{"detail.willDisappear", "root.willAppear", "detail.didDisappear", "root.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Popping the last controller is refused with nullptr and runs no lifecycle calls.
    EXPECT_EQ(nav->popViewController(false), nullptr); // the root stays
    EXPECT_TRUE(take().empty());
}

TEST_F(ControllerTest, PopToRootSkipsTheScreensInBetween) {
    auto root = screen("root");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    nav->pushViewController(screen("b"), false);
    nav->pushViewController(screen("c"), false);
    take();
    // Animated, so the calls below need the clock to advance.
    auto popped = nav->popToRootViewController(true);
    ASSERT_EQ(popped.size(), 2u);
    loop.advance(1);
    // Screen b was covered, so it gets no calls at all; only the top screen and the root take
    // part.
    EXPECT_EQ(take(), (Log{"c.willDisappear", "root.willAppear", "c.didDisappear", "root.didAppear"}));
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(ControllerTest, ModalPresentAndDismissCoverTheWholeVisibleChain) {
    auto home = screen("home");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({NavigationController::create(home), NavigationController::create(screen("other"))});
    window->setRootViewController(tabs);
    take();

    auto player = screen("player");
    bool presented = false;
    // Presented without animation, so the completion runs before the call returns.
    ASSERT_TRUE(home->presentViewController(player, false, [&] { presented = true; }));
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(),
              (Log{"player.load", "home.willDisappear", "player.willAppear", "home.didDisappear", "player.didAppear"}));
    // Although home asked, the tab bar controller that holds it hosts the presentation.
    EXPECT_EQ(tabs->presentedViewController(), player); // the outermost container presents
    EXPECT_EQ(player->presentingViewController(), tabs);
    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(window->subviews().front(), player->view()); // the tabs are off the window meanwhile

    bool dismissed = false;
    // Animated: the will-calls run at once, the did-calls and the completion wait for the clock.
    player->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_EQ(take(), (Log{"player.willDisappear", "home.willAppear"}));
    EXPECT_FALSE(dismissed);
    loop.advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Log{"player.didDisappear", "home.didAppear"}));
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    // After the dismissal the tabs' view is back as the window's first subview.
    EXPECT_EQ(window->subviews().front(), tabs->view());
}

TEST_F(ControllerTest, AWindowViewCoveredByAPresentationGoesBackUnderWhatWasOverIt) {
    // A forced alert over the tabs (it keeps itself up), then a screen presented over both and dismissed.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto home = screen("home");
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({NavigationController::create(home)});
        window->setRootViewController(tabs);
        auto alert = ui::AlertView::create("软件更新提示", "新版本");
        int taps = 0;
        alert->addButton("下载更新", ui::AlertButtonType::Destructive, [&](ui::AlertView&) { ++taps; });
        ASSERT_TRUE(alert->show());
        loop.advance(ui::AlertView::kAnimationDuration);

        auto player = screen("player");
        ASSERT_TRUE(home->presentViewController(player, animated));
        loop.advance(ViewController::kTransitionDuration);
        // The tabs' view has left the window, but the alert stays behind the presented screen.
        EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{alert, player->view()}));
        player->dismissViewController(animated);
        // While the animated dismissal runs, the tabs' view is already back at index 0, below the
        // alert, and the leaving screen is still on top.
        if (animated) // under the leaving screen while it goes, and still under the alert
            EXPECT_EQ(window->subviews(),
                      (std::vector<std::shared_ptr<ui::View>>{tabs->view(), alert, player->view()}));
        loop.advance(ViewController::kTransitionDuration);
        EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{tabs->view(), alert}));

        // The alert is front-most: a tap on its button reaches it, not the tabs.
        ui::TouchSimulator finger(window);
        // The tap lands on the alert's button, proving the re-inserted tabs' view did not go above
        // it.
        EXPECT_EQ(finger.tap(alert->buttonAt(0)), alert->buttonAt(0));
        EXPECT_EQ(taps, 1);
        // The alert is dismissed so the next pass of the loop starts from a window without it.
        alert->dismiss(false);
    }

    // Two presentations deep: each view goes back where it was.
    auto root = screen("root");
    window->setRootViewController(root);
    auto alert = ui::AlertView::create("", "提示");
    alert->addButton("好", ui::AlertButtonType::Default, [](ui::AlertView&) {});
    alert->show();
    auto first = screen("first");
    auto second = screen("second");
    // Each presentation replaces the covered view in the window with the new one.
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{alert, second->view()}));
    second->dismissViewController(false);
    // Dismissing second puts first back, still above the alert.
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{alert, first->view()}));
    first->dismissViewController(false);
    // Dismissing first puts root back at index 0, where it was before the alert came up.
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{root->view(), alert}));
    alert->dismiss(false);
}

TEST_F(ControllerTest, PresentingWhilePresentingIsRefused) {
    auto root = screen("root");
    window->setRootViewController(root);
    auto first = screen("first");
    // Animated, so this presentation is still running on the next line.
    ASSERT_TRUE(root->presentViewController(first, true));
    bool secondCompleted = false;
    // Refused while the first presentation runs; a refused call's completion must never run.
    EXPECT_FALSE(root->presentViewController(screen("second"), false, [&] { secondCompleted = true; }));
    loop.advance(1);
    // Still refused once it has ended, because root already presents first.
    EXPECT_FALSE(root->presentViewController(screen("third"), false));
    EXPECT_FALSE(secondCompleted);
    EXPECT_EQ(root->presentedViewController(), first);

    // Still refused while the dismissal runs; allowed once it has ended.
    first->dismissViewController(true);
    // Refused while the dismissal animation runs; the clock has to pass it first.
    EXPECT_FALSE(root->presentViewController(screen("fourth"), false));
    loop.advance(1);
    EXPECT_TRUE(root->presentViewController(screen("fifth"), false));

    // A controller that is not in a window cannot present; one already shown cannot be presented again.
    auto loose = screen("loose");
    EXPECT_FALSE(loose->presentViewController(screen("x"), false));
    // root is shown in the window, so it cannot be presented as well.
    EXPECT_FALSE(loose->presentViewController(root, false));
}

TEST_F(ControllerTest, ATabSwitchIsAScreenChangeWithoutAnimation) {
    auto a = screen("a"), b = screen("b");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({NavigationController::create(a), NavigationController::create(b)});
    window->setRootViewController(tabs);
    // Only the selected tab's screen loads at first.
    EXPECT_EQ(take(), (Log{"a.load", "a.willAppear", "a.didAppear"})); // b is not loaded until shown
    tabs->setSelectedIndex(1);
    // The switch is not animated, so the whole exchange is logged at once, with b loaded between
    // a's will-call and b's.
    EXPECT_EQ(take(), (Log{"a.willDisappear", "b.load", "b.willAppear", "a.didDisappear", "b.didAppear"}));
    tabs->setSelectedIndex(1);
    // Selecting the tab that is already selected runs no calls.
    EXPECT_TRUE(take().empty());
    ASSERT_TRUE(tabs->tabBar()->buttonAt(0));
}

// Records every controller it is asked about and answers with allow, which starts out false.
class RefusingDelegate : public ui::TabBarControllerDelegate {
public:
    bool shouldSelectViewController(ui::TabBarController&, ViewController& c) override {
        asked.push_back(&c);
        return allow;
    }
    void didSelectViewController(ui::TabBarController&, ViewController&) override { ++selected; }
    std::vector<ViewController*> asked;
    bool allow = false;
    int selected = 0;
};

TEST_F(ControllerTest, TheDelegateDecidesTabsTheUserTaps) {
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({screen("a"), screen("b")});
    window->setRootViewController(tabs);
    auto delegate = std::make_shared<RefusingDelegate>();
    tabs->setDelegate(delegate);
    // A user selection asks the delegate; refused, it returns false and the index stays 0.
    EXPECT_FALSE(tabs->selectByUser(1));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    delegate->allow = true;
    EXPECT_TRUE(tabs->selectByUser(1));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(delegate->selected, 1);
    tabs->setSelectedIndex(0); // selection in code does not ask
    // Two asks came from the two user selections; setSelectedIndex added none.
    EXPECT_EQ(delegate->asked.size(), 2u);
}

TEST_F(ControllerTest, PushedScreensHideTheTabBarAndSitBetweenTheBars) {
    auto root = screen("root");
    root->setEdgesForExtendedLayout(ui::RectEdgeNone);
    auto nav = NavigationController::create(root);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    window->layoutIfNeeded();
    EXPECT_TRUE(tabs->isTabBarShown());
    // With RectEdgeNone the view sits between the 64-point top bar area and the 49-point tab bar:
    // 667 - 64 - 49 = 554 points tall.
    EXPECT_EQ(root->view()->frame(), (ui::Rect{0, 64, 375, 667 - 64 - 49}));

    auto detail = screen("detail");
    detail->setHidesBottomBarWhenPushed(true);
    detail->setEdgesForExtendedLayout(ui::RectEdgeNone);
    nav->pushViewController(detail, false);
    window->layoutIfNeeded();
    EXPECT_FALSE(tabs->isTabBarShown());
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    // With the tab bar hidden for this pushed screen, the view reaches the bottom: 603 points
    // tall.
    EXPECT_EQ(detail->view()->frame(), (ui::Rect{0, 64, 375, 667 - 64}));
    nav->setNavigationBarHidden(true, false);
    // With the navigation bar hidden as well, the view fills the whole 375-by-667 screen.
    EXPECT_EQ(detail->view()->frame(), (ui::Rect{0, 0, 375, 667}));
    nav->popViewController(false);
    // Popping back to a screen that does not hide the bottom bar shows the tab bar again.
    EXPECT_TRUE(tabs->isTabBarShown());
}

TEST_F(ControllerTest, BackButtonShowsBelowTheRootUnlessTheScreenHasItsOwnLeftItem) {
    auto root = screen("root");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    // The root screen has nothing below it to go back to, so no back button is made.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    auto detail = screen("detail");
    nav->pushViewController(detail, false);
    auto back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    // The ended touch is handed to the back button directly, at a point inside it.
    back->touchesEnded(ui::Touch{ui::TouchPhase::Ended, back->convertPointToWindow({5, 5}), {}, 1, 0, back});
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), root);

    // A screen's own left item (a custom button, as the application's stacks make) replaces the back button.
    auto own = screen("own");
    auto custom = std::make_shared<ui::Button>(ui::Rect{0, 0, 15, 40});
    // The custom button pops with animation, so the check after the tap advances the clock.
    custom->addTarget([&](ui::Control&) { nav->popViewController(true); }, ui::TouchUpInside);
    nav->pushViewController(own, false);
    own->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(custom));
    // The screen's own left item replaces the back button.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    EXPECT_EQ(nav->navigationBar()->leftView(), custom);
    int saved = 0;
    auto save = ui::BarButtonItem::withTitle("保存");
    save->setAction([&](ui::BarButtonItem&) { ++saved; });
    own->navigationItem().setRightBarButtonItem(save);
    // Layout first, so the right item's view has a frame the simulated tap can hit.
    window->layoutIfNeeded();
    ui::TouchSimulator finger(window);
    finger.tap(nav->navigationBar()->rightView());
    EXPECT_EQ(saved, 1);
    finger.tap(custom);
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), root);

    auto hidden = screen("hidden");
    // Hiding the back button is a per-screen setting that holds even with a screen below.
    hidden->navigationItem().setHidesBackButton(true);
    nav->pushViewController(hidden, false);
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

TEST_F(ControllerTest, TheBackSwipeFollowsItsSwitches) {
    auto nav = NavigationController::create(screen("root"));
    window->setRootViewController(nav);
    // The argument picks the kind of swipe: true for the edge swipe, false for the full-screen
    // one.
    EXPECT_FALSE(nav->performBackSwipe(true)); // nothing to go back to
    auto map = screen("map");
    nav->pushViewController(map, false);

    nav->setFullScreenPopGestureEnabled(false);
    // The screen's own switch blocks both kinds, whatever the full-screen switch says.
    map->setInteractivePopDisabled(true);
    EXPECT_FALSE(nav->performBackSwipe(false));
    EXPECT_FALSE(nav->performBackSwipe(true));
    map->setInteractivePopDisabled(false);
    EXPECT_FALSE(nav->performBackSwipe(false)); // the full-screen switch is off
    EXPECT_TRUE(nav->performBackSwipe(true));   // the edge swipe still works
    // The successful swipe pops with animation, so the clock must pass before the stack is
    // checked.
    loop.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, AFingerSwipingRightGoesBackUnlessTheScreenRefuses) {
    auto nav = NavigationController::create(screen("root"));
    window->setRootViewController(nav);
    auto map = screen("map");
    nav->pushViewController(map, false);
    ui::TouchSimulator finger(window);

    map->setInteractivePopDisabled(true);
    // A long rightward pan, refused only because the screen disables back swipes.
    finger.pan({100, 300}, {300, 300});
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), map);

    map->setInteractivePopDisabled(false);
    finger.pan({100, 300}, {130, 300}); // too short and too slow
    finger.pan({100, 300}, {100, 500}); // not sideways
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), map);
    // The same long rightward pan, now allowed, goes back.
    finger.pan({100, 300}, {300, 300});
    loop.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// A finger held on a tab or a title keeps that button alive; its bar may go meanwhile.
TEST_F(ControllerTest, ATapEndingAfterItsBarIsGoneReachesNothing) {
    int taps = 0;
    // The bar is given a pointer to this item, so the item must outlive every bar made below,
    // which it does because each bar is freed within its pass.
    ui::TabBarItem item;
    item.setTitle("首页");
    // Each case makes a bar on the window and hands back the bar and the button to hold.
    using Made = std::pair<std::shared_ptr<ui::View>, std::shared_ptr<ui::View>>;
    // Each case runs the same steps in the loop below: tap once, press and hold, free the bar,
    // then lift.
    const std::function<Made()> cases[] = {
        [&]() -> Made {
            auto bar = std::make_shared<ui::TabBar>();
            bar->setFrame({0, 600, 375, 49});
            bar->onTap = [&](size_t) { ++taps; };
            bar->setItems({&item});
            window->addSubview(bar);
            return {bar, bar->buttonAt(0)};
        },
        [&]() -> Made {
            auto menu = std::make_shared<ui::PageTitleMenu>();
            menu->setFrame({0, 100, 375, 44});
            menu->onSelect = [&](int) { ++taps; };
            menu->setTitles({"推荐", "体育"});
            window->addSubview(menu);
            return {menu, menu->itemAt(1)};
        },
    };
    ui::TouchSimulator finger(window);
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto [bar, held] = cases[i]();
        window->layoutIfNeeded();
        taps = 0;
        finger.tap(held);
        // The first full tap checks that the button is wired to its bar's callback at all.
        EXPECT_EQ(taps, 1) << "case " << i << ": the bar takes a tap while it is there";
        // The press is held on the button's centre, and the simulator must report that button as
        // the one touched.
        ASSERT_EQ(finger.down(finger.centreOf(*held)), held);
        std::weak_ptr<ui::View> gone = bar;
        bar->removeFromSuperview();
        bar.reset();
        // The window and the local were the last owners of the bar; the held button does not keep
        // its bar alive.
        ASSERT_TRUE(gone.expired());
        // Lifting after the bar is gone must not reach the bar's callback, so taps stays at 1.
        finger.up();
        EXPECT_EQ(taps, 1) << "case " << i;
    }
}

TEST_F(ControllerTest, TabsShowTheirItemsAndATapSelectsOne) {
    auto tabs = std::make_shared<ui::TabBarController>();
    std::vector<std::shared_ptr<ViewController>> screens{screen("a"), screen("b"), screen("c")};
    auto normal = ui::Image::solid(ui::Color::gray(), {24, 24});
    auto selected = ui::Image::solid(ui::Color::blue(), {24, 24});
    const char* titles[] = {"首页", "频道", "我的"};
    for (size_t i = 0; i < screens.size(); ++i) {
        screens[i]->setTitle(titles[i]);
        screens[i]->tabBarItem().setImage(normal);
        screens[i]->tabBarItem().setSelectedImage(selected);
        // The same title colour is given to every tab, so the one selected is checked against it.
        screens[i]->tabBarItem().selectedTitleColor = ui::Color::rgb255(27, 137, 228);
    }
    tabs->setViewControllers(screens);
    window->setRootViewController(tabs);
    window->layoutIfNeeded();
    ui::TouchSimulator finger(window);
    finger.tap(tabs->tabBar()->buttonAt(2));
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    window->layoutIfNeeded();

    // The button's picture and title follow the selection.
    auto pictureOf = [&](size_t i) {
        for (auto& v : tabs->tabBar()->buttonAt(i)->subviews())
            if (auto iv = std::dynamic_pointer_cast<ui::ImageView>(v))
                return iv->image();
        return std::shared_ptr<ui::Image>();
    };
    // Returns the first label with text, skipping labels that hold no text.
    auto titleOf = [&](size_t i) {
        for (auto& v : tabs->tabBar()->buttonAt(i)->subviews())
            if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && !l->text().empty())
                return l;
        return std::shared_ptr<ui::Label>();
    };
    EXPECT_EQ(pictureOf(2), selected);
    EXPECT_EQ(pictureOf(0), normal);
    ASSERT_TRUE(titleOf(2));
    EXPECT_EQ(titleOf(2)->text(), "我的");
    EXPECT_EQ(titleOf(2)->textColor(), ui::Color::rgb255(27, 137, 228));
    screens[1]->tabBarItem().setBadgeValue("3");
    // Setting a badge only marks the bar for layout; the badge itself is not checked.
    EXPECT_TRUE(tabs->tabBar()->needsLayout());

    // Rendered at a scale of 1, so the picture is as many pixels wide as the window is points.
    auto picture = ui::renderImage(*window, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 375);
}

TEST_F(ControllerTest, ReplacingTheWindowRootSwapsScreens) {
    auto launch = screen("launch");
    window->setRootViewController(launch);
    take();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({screen("home")});
    window->setRootViewController(tabs);
    // The new root's screen loads between the old root's will-call and its own; all five calls run
    // at once.
    EXPECT_EQ(take(),
              (Log{"launch.willDisappear", "home.load", "home.willAppear", "launch.didDisappear", "home.didAppear"}));
    // The old root's view has left the window; only the tabs' view remains.
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews().front(), tabs->view());
}

TEST_F(ControllerTest, ACrossDissolveSwapsTheRootAtOnceAndCompletesOnTheClock) {
    auto launch = screen("launch");
    window->setRootViewController(launch);
    take();
    int completions = 0;
    auto shell = screen("shell");
    // The swap block runs at once, so the root changes before transition returns; only the
    // completion waits for the 0.5-second clock.
    ui::ViewTransition::transition(
        launch->view(), 0.5, ui::TransitionStyle::CrossDissolve, [&] { window->setRootViewController(shell); },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            ++completions;
        });
    EXPECT_EQ(window->rootViewController(), shell);
    EXPECT_EQ(take(), (Log{"launch.willDisappear", "shell.load", "shell.willAppear", "launch.didDisappear",
                           "shell.didAppear"}));
    // The dissolve is attached to the old root's view under the transition's key.
    ASSERT_TRUE(launch->view()->layer()->animationForKey(ui::ViewTransition::kAnimationKey));
    // At 0.49 seconds the animation is still running; the last 0.01 ends it and runs the
    // completion once.
    loop.advance(0.49);
    EXPECT_EQ(completions, 0);
    loop.advance(0.01);
    EXPECT_EQ(completions, 1);
}

TEST_F(ControllerTest, ACrossDissolveWhoseOldRootIsFreedStillCompletesOnce) {
    auto launch = screen("launch");
    window->setRootViewController(launch);
    std::vector<bool> completions;
    ui::ViewTransition::transition(
        launch->view(), 0.5, ui::TransitionStyle::CrossDissolve,
        [&] { window->setRootViewController(screen("shell")); },
        [&](bool finished) { completions.push_back(finished); });
    std::weak_ptr<ui::ViewController> gone = launch;
    // The swap already took the old root out of the window, so this local was its last owner.
    launch.reset();
    ASSERT_TRUE(gone.expired());
    loop.runUntilIdle();
    // With the animated view freed, the completion runs once, with finished false, when the loop
    // goes idle.
    EXPECT_EQ(completions, std::vector<bool>{false});
    loop.advance(1);
    EXPECT_EQ(completions, std::vector<bool>{false});
    // No timer is left for the freed animation, so advancing the clock adds no second completion.
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(ControllerTest, TheInterfaceTurnsOnlyWhereTheFrontScreenAllows) {
    std::vector<int> changes;
    // The observer captures the local vector by reference, so it is removed at the end of the test
    // before that vector goes out of scope.
    rt::NotificationCenter::instance().addObserver(
        this, ui::InterfaceRotation::kInterfaceOrientationDidChangeNotification,
        [&](const rt::Notification& n) { changes.push_back(n.userInfo["orientation"]); });
    auto root = screen("root"); // portrait only
    window->setRootViewController(root);
    ui::InterfaceRotation::setDeviceOrientation(ui::DeviceOrientation::LandscapeLeft);
    // The front screen allows portrait only, so turning the device does not turn the interface.
    EXPECT_EQ(ui::InterfaceRotation::interfaceOrientation(), ui::InterfaceOrientation::Portrait);

    auto player = screen("player");
    player->orientations = ui::OrientationMaskAllButUpsideDown;
    root->presentViewController(player, false);
    // The presented screen takes the device's orientation; screen and window turn with it.
    EXPECT_EQ(ui::InterfaceRotation::interfaceOrientation(), ui::InterfaceOrientation::LandscapeRight);
    // Screen bounds, window and presented view all swap width and height: 667 by 375.
    EXPECT_EQ(ui::Screen::bounds().size, (ui::Size{667, 375}));
    EXPECT_EQ(window->frame().size, (ui::Size{667, 375}));
    EXPECT_EQ(player->view()->frame().size, (ui::Size{667, 375}));

    player->dismissViewController(false);
    // Dismissing leaves the portrait-only root in front, so the interface turns back.
    EXPECT_EQ(ui::InterfaceRotation::interfaceOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(window->frame().size, (ui::Size{375, 667}));
    // One notification per turn of the interface, in order; the device turn that changed nothing
    // sent none.
    EXPECT_EQ(changes, (std::vector<int>{3, 1}));
    rt::NotificationCenter::instance().removeObserver(this);
}

} // namespace
