/*
 * Tests the screen base classes inside the tab shell and their navigation stacks. makeTabs builds
 * four tabs, each a KuvNavigationController over a BaseViewController root, installs the tab
 * controller as the window's root and runs the loop so the first tab appears. The tests check that
 * pushed screens hide the tab bar and get their own back button, which pops one level. They also
 * cover portrait-only rotation, the base screen's look, a title label sized from the screen width
 * and the title's text, Helvetica button fonts, a stored height for each bar, and page-turn
 * transitions for push and pop.
 */
#include "WidgetTest.h"

#include "core/ui/BaseButton.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/NavigationBarCustomHeight.h"
#include "core/ui/NavigationControllerRukTransitions.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

namespace {

class NavigationTest : public WidgetTest {
protected:
    // Four tabs as the shell makes them, each a stack on a base screen.
    void makeTabs() {
        tabs = std::make_shared<ui::TabBarController>();
        std::vector<std::shared_ptr<ui::ViewController>> stacks;
        for (int i = 0; i < 4; ++i) {
            // Roots are kept in tab order so tests can compare a stack's top with its root after
            // pops.
            roots.push_back(std::make_shared<BaseViewController>());
            stacks.push_back(KuvNavigationController::create(roots.back()));
        }
        tabs->setViewControllers(stacks);
        window->setRootViewController(tabs);
        // The loop runs until idle so the first tab is on screen, with its bar, before the tests
        // look at it.
        loop.runUntilIdle();
    }
    std::shared_ptr<KuvNavigationController> stack(size_t i) const {
        // The static cast relies on makeTabs having installed only KuvNavigationController stacks,
        // so this is only called after makeTabs.
        return std::static_pointer_cast<KuvNavigationController>(tabs->viewControllers()[i]);
    }

    std::shared_ptr<ui::TabBarController> tabs;
    std::vector<std::shared_ptr<BaseViewController>> roots;
};

TEST_F(NavigationTest, TabRootsKeepTheTabBarAndGetNoBackButton) {
    makeTabs();
    auto nav = stack(0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // A tab's root keeps the tab bar and has no left bar item; only pushed screens get the back
    // button.
    EXPECT_FALSE(roots[0]->hidesBottomBarWhenPushed());
    EXPECT_EQ(roots[0]->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_TRUE(tabs->isTabBarShown());
    EXPECT_TRUE(nav->navigationBar()->isTranslucent());
    EXPECT_EQ(nav->navigationBar()->barTintColor(), ui::Color::white());
}

TEST_F(NavigationTest, APushedScreenHidesTheTabBarAndItsBackButtonPopsOneLevelAnimated) {
    makeTabs();
    auto nav = stack(0);
    auto detail = std::make_shared<BaseViewController>();
    // The animated push needs the second of loop time to finish before the tab bar is checked.
    nav->pushViewController(detail, true);
    loop.advance(1);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    EXPECT_FALSE(tabs->isTabBarShown());

    auto item = detail->navigationItem().leftBarButtonItem();
    ASSERT_NE(item, nullptr);
    auto back = std::dynamic_pointer_cast<ui::Button>(item->customView);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->buttonType(), ui::ButtonType::Custom);
    ASSERT_NE(back->imageForState(ui::StateNormal), nullptr);
    EXPECT_EQ(back->imageForState(ui::StateNormal)->name(), "backvcicon");
    // The back button has its own 15 by 40 size; the bar decides only where it goes.
    EXPECT_EQ(back->frame().size, (ui::Size{15, 40})) << "the bar places it, the size is its own";
    EXPECT_EQ(back->titleEdgeInsets(), (ui::EdgeInsets{0, 3, 0, 0}));
    EXPECT_EQ(back->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
    // The platform's back button is suppressed, and the bar's left view is the custom button
    // itself.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr) << "only the application's own back button shows";
    EXPECT_EQ(nav->navigationBar()->leftView(), back);

    auto third = std::make_shared<BaseViewController>();
    // The third screen is pushed without animation, then a tap on the bar's left view pops back to
    // the detail screen, leaving two screens.
    nav->pushViewController(third, false);
    ui::TouchSimulator(window).tap(nav->navigationBar()->leftView());
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "one level";
    // The popped screen is still disappearing straight after the tap, which shows the pop is
    // animated.
    EXPECT_EQ(third->appearance(), ui::ViewController::Appearance::Disappearing) << "animated";
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), detail);
    // Sending the button's action directly pops from the detail screen to the root, and the tab
    // bar comes back.
    back->sendActionsForControlEvents(ui::TouchUpInside);
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), roots[0]);
    EXPECT_TRUE(tabs->isTabBarShown());
}

TEST_F(NavigationTest, ScreensAndStacksStayPortrait) {
    makeTabs();
    auto nav = stack(0);
    EXPECT_EQ(nav->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskPortrait));
    EXPECT_EQ(roots[0]->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskPortrait));
    // The stack still allows autorotation, yet every orientation except upright portrait is
    // refused, by both the stack and its screen.
    EXPECT_TRUE(nav->shouldAutorotate());
    for (auto o : {ui::InterfaceOrientation::PortraitUpsideDown, ui::InterfaceOrientation::LandscapeLeft,
                   ui::InterfaceOrientation::LandscapeRight}) {
        EXPECT_FALSE(nav->shouldAutorotateToInterfaceOrientation(o));
        EXPECT_FALSE(roots[0]->shouldAutorotateToInterfaceOrientation(o));
    }
    EXPECT_TRUE(roots[0]->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));

    auto tabsMask = tabs->supportedInterfaceOrientations();
    EXPECT_EQ(tabsMask, unsigned(ui::OrientationMaskPortrait)) << "the tab shell asks its stack";
    // Turning the device to landscape and asking for a rotation leaves the interface in portrait,
    // because the tab shell reports its stack's portrait mask.
    ui::InterfaceRotation::setDeviceOrientation(ui::DeviceOrientation::LandscapeLeft);
    ui::InterfaceRotation::attemptRotationToDeviceOrientation();
    EXPECT_EQ(ui::InterfaceRotation::interfaceOrientation(), ui::InterfaceOrientation::Portrait);
}

TEST_F(NavigationTest, TheBaseScreenLooksGreyAndLaysOutBelowTheBars) {
    auto screen = std::make_shared<BaseViewController>();
    // Touching view() loads the screen's view, so its background is set before it is read.
    screen->view();
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::rgb255(240, 240, 240));
    EXPECT_EQ(screen->edgesForExtendedLayout(), unsigned(ui::RectEdgeNone));
    EXPECT_FALSE(screen->automaticallyAdjustsScrollViewInsets());
}

TEST_F(NavigationTest, TheTitleIsACentredDarkLabelSizedByTheScreenWidth) {
    struct Case {
        double screenWidth;
        double fontSize;
    };
    // The font scales with the screen width from 15 points at 320: at 375 it is 15 × 375 / 320 =
    // 17.578, while the label stays 100 by 44.
    for (Case c : {Case{320, 15.0}, Case{375, 17.58}}) {
        // Screen::configure takes the point size and the scale, here 2.
        ui::Screen::configure({c.screenWidth, 667}, 2);
        auto screen = std::make_shared<BaseViewController>();
        screen->setNavigationTitle("频道");
        auto title = std::dynamic_pointer_cast<BaseLabel>(screen->navigationItem().titleView());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "频道");
        EXPECT_EQ(title->frame(), (ui::Rect{0, 0, 100, 44}));
        EXPECT_EQ(title->textColor(), ui::Color::fromHex("#050505"));
        EXPECT_EQ(title->backgroundColor(), ui::Color::clear());
        EXPECT_EQ(title->textAlignment(), ui::TextAlignment::Center);
        EXPECT_EQ(title->font().name, "Helvetica");
        EXPECT_NEAR(title->font().size, c.fontSize, 0.01) << c.screenWidth;
    }
}

TEST_F(NavigationTest, ATitleWiderThanItsViewWidensItWithinTheBar) {
    ui::Screen::configure({375, 667}, 2);
    struct Case {
        const char* title;
        bool widened;
    };
    // A short title keeps the 100-wide label; longer ones widen it.
    for (Case c : {Case{"频道", false}, Case{"关于OmbraTV", true}, Case{"免费领取彩票", true},
                   Case{"一个非常非常非常非常非常非常长的标题", true}}) {
        auto screen = std::make_shared<BaseViewController>();
        screen->setNavigationTitle(c.title);
        auto title = std::dynamic_pointer_cast<BaseLabel>(screen->navigationItem().titleView());
        ASSERT_NE(title, nullptr);
        const double width = title->frame().width();
        EXPECT_EQ(title->frame().height(), 44) << c.title;
        if (!c.widened) {
            EXPECT_EQ(width, 100) << c.title;
            continue;
        }
        // A widened label grows past 100 but stops at 375 - 120 = 255, and it is at least as wide
        // as its text up to that cap.
        EXPECT_GT(width, 100) << c.title;
        EXPECT_LE(width, 375 - 120) << c.title << ": the bar's sides stay free";
        EXPECT_GE(width, std::min(255.0, title->intrinsicContentSize().width)) << c.title;
    }
}

TEST_F(NavigationTest, EveryWayOfMakingAButtonGivesAHelveticaTitle) {
    // Each factory, with or without a frame or button type, must yield a Helvetica 15 title that
    // is not bold.
    std::vector<std::shared_ptr<BaseButton>> made = {
        BaseButton::create(),
        BaseButton::create({0, 0, 80, 30}),
        BaseButton::buttonWithType(ui::ButtonType::Custom),
        BaseButton::buttonWithType(ui::ButtonType::System),
    };
    for (auto& button : made) {
        EXPECT_EQ(button->titleLabel()->font(), ui::Font::named("Helvetica", 15));
        EXPECT_FALSE(button->titleLabel()->font().isBold());
    }
    EXPECT_EQ(made[1]->frame(), (ui::Rect{0, 0, 80, 30}));
    EXPECT_EQ(made[3]->buttonType(), ui::ButtonType::System);

    auto bold = BaseButton::create();
    bold->titleLabel()->setFont(ui::Font::boldSystemFont(20));
    // customizeFont keeps the font's size, 20 here, but swaps the face for Helvetica.
    bold->customizeFont();
    EXPECT_EQ(bold->titleLabel()->font(), ui::Font::named("Helvetica", 20)) << "the size stays, the face changes";
    // A font set after customizeFont is kept, so the customizing happens only when it is called.
    bold->titleLabel()->setFont(ui::Font::named("Helvetica", 13));
    EXPECT_EQ(bold->titleLabel()->font().size, 13) << "a font set afterwards is kept";

    auto label = BaseLabel::create();
    EXPECT_EQ(label->font(), ui::Label().font()) << "a base label looks like a plain one";
}

TEST_F(NavigationTest, ABarKeepsAStoredHeightAndStacksTurnPagesWithATransition) {
    makeTabs();
    auto nav = stack(0); // the tab on screen
    auto& bar = *nav->navigationBar();
    // With no stored height the bar's own sizeThatFits answer is returned unchanged.
    EXPECT_EQ(NavigationBarCustomHeight::height(bar), std::nullopt);
    EXPECT_EQ(NavigationBarCustomHeight::sizeThatFits(bar, {200, 10}), bar.sizeThatFits({200, 10}));
    NavigationBarCustomHeight::setHeight(bar, 64);
    EXPECT_EQ(NavigationBarCustomHeight::height(bar), std::optional<double>(64));
    // Once 64 is stored, the size takes that height and the width of the bar's superview, 375,
    // whatever width was offered.
    EXPECT_EQ(NavigationBarCustomHeight::sizeThatFits(bar, {200, 10}), (ui::Size{375, 64}))
        << "as wide as the bar's superview";
    // The height is stored per bar, so another tab's bar still has none.
    EXPECT_EQ(NavigationBarCustomHeight::height(*stack(2)->navigationBar()), std::nullopt) << "per bar";

    auto next = std::make_shared<BaseViewController>();
    // The push makes the new screen appear at once, without the stack's slide; instead a 0.5 s
    // animation is added to the stack view's layer under kTransitionKey, holding the transition's
    // integer value.
    NavigationControllerRukTransitions::pushViewController(*nav, next, ViewAnimationTransition::CurlUp);
    EXPECT_EQ(nav->topViewController(), next);
    EXPECT_EQ(next->appearance(), ui::ViewController::Appearance::Appeared) << "no slide of the stack's own";
    const ui::Animation* turn =
        nav->view()->layer()->animationForKey(NavigationControllerRukTransitions::kTransitionKey);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->duration, 0.5);
    EXPECT_EQ(ui::animationNumber(turn->toValue), double(int(ViewAnimationTransition::CurlUp)));
    // After 0.6 s the 0.5 s transition has finished and its animation is gone from the layer.
    loop.advance(0.6);
    EXPECT_EQ(nav->view()->layer()->animationForKey(NavigationControllerRukTransitions::kTransitionKey), nullptr);

    // Popping returns the screen it removed; with only the root left it returns null and the root
    // stays.
    auto popped = NavigationControllerRukTransitions::popViewControllerWithTransition(
        *nav, ViewAnimationTransition::FlipFromLeft);
    EXPECT_EQ(popped, next);
    EXPECT_EQ(nav->topViewController(), roots[0]);
    EXPECT_EQ(NavigationControllerRukTransitions::popViewControllerWithTransition(*nav, ViewAnimationTransition::None),
              nullptr)
        << "the root stays";
}

} // namespace
