/*
 * Checks four personal-centre screens that are drawn but lead nowhere: the login screen, the
 * sign-in screen, the settings list and the promotion card. Most tests push a fresh controller
 * through the fixture, let the transition time pass, check frames and texts, and render the window
 * to a named image. They then tap the controls and expect no push, no presentation, no alert and
 * no server request. The exceptions are the sign-in button, which fills its track once, and the
 * card's join button, which pushes a web page onto the first tab's stack.
 */
#include "PersonalCentreFixture.h"

#include "core/ui/WebViewController.h"
#include "mine/LoginViewController.h"
#include "mine/SignInViewController.h"
#include "mine/SiteViewController.h"
#include "mine/VRView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UnopenedScreensTest = PersonalCentreTest;

TEST_F(UnopenedScreensTest, TheLoginScreenShowsThreeWaysInAndTheirButtonsDoNothing) {
    auto page = push(std::make_shared<LoginViewController>());
    pass(ui::ViewController::kTransitionDuration);
    auto& buttons = page->loginButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // 55-point items 36 apart, centred as a group on the 375-point screen.
    const double lead = (375 - 165 - 72) / 2.0;
    const char* images[] = {"share_wechat", "share_sina", "share_qq"};
    for (size_t i = 0; i < 3; ++i) {
        // Each step is 91 points, a 55-point item plus the 36-point gap. The lead is (375 - 165 -
        // 72) / 2 = 69, so the buttons sit at x = 69, 160 and 251.
        EXPECT_DOUBLE_EQ(buttons[i]->frame().x(), lead + double(i) * 91);
        EXPECT_DOUBLE_EQ(buttons[i]->frame().width(), 55);
        // The tags run 0, 1, 2 in the same order as the images.
        EXPECT_EQ(buttons[i]->tag(), int(i));
        EXPECT_EQ(buttons[i]->currentImage()->name(), images[i]);
    }
    renderToFile(*window, "login");

    for (auto& button : buttons) {
        touch().tap(button);
        // Settling after each tap lets any deferred push, presentation or alert appear before the
        // checks.
        settle();
        EXPECT_EQ(top(), page);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        EXPECT_EQ(server.requestCount(), 0u) << "the login screen asks no server";
    }
}

TEST_F(UnopenedScreensTest, SigningInFillsTheTrackOnceAndDisablesTheButton) {
    auto page = push(std::make_shared<SignInViewController>());
    pass(ui::ViewController::kTransitionDuration);
    // Before any tap the fill has zero width.
    EXPECT_DOUBLE_EQ(page->rateView()->frame().width(), 0);
    // The 90-point button is centred: (375 - 90) / 2 = 142.5.
    EXPECT_EQ(page->signInButton()->frame(), ui::Rect((375 - 90) / 2.0, 43, 90, 90));
    renderToFile(*window, "sign_in");

    touch().tap(page->signInButton());
    // The 0.3 seconds let the fill animation reach its end.
    pass(0.3);
    EXPECT_FALSE(page->signInButton()->isEnabled());
    EXPECT_DOUBLE_EQ(page->rateView()->frame().width(), 100);
    // The fill stops at 100 points inside a 185-point-wide container.
    EXPECT_DOUBLE_EQ(page->rateView()->superview()->frame().width(), 185);
    renderToFile(*window, "sign_in_done");

    // The second tap reaches a disabled button: nothing changes.
    touch().tap(page->signInButton());
    pass(0.3);
    EXPECT_DOUBLE_EQ(page->rateView()->frame().width(), 100);
    EXPECT_EQ(server.requestCount(), 0u);

    // A new screen starts from nothing: the sign-in was kept nowhere.
    auto again = push(std::make_shared<SignInViewController>());
    // These checks run right after the push, without waiting for the transition.
    EXPECT_DOUBLE_EQ(again->rateView()->frame().width(), 0);
    EXPECT_TRUE(again->signInButton()->isEnabled());
}

TEST_F(UnopenedScreensTest, TheSettingsListShowsItsRowsAndTapsDoNothing) {
    auto page = push(std::make_shared<SiteViewController>());
    pass(ui::ViewController::kTransitionDuration);
    auto table = page->tableView();
    // These are the expected titles, one inner list per section, in row order.
    const std::vector<std::vector<std::string>> rows = {
        {"微信", "微博"}, {"清除系统缓存"}, {"关于Marlo", "喜欢我们吗？给个评价吧"}, {"注销"}};
    ASSERT_EQ(table->numberOfSections(), 4);
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(table->numberOfRowsInSection(s), int(rows[size_t(s)].size()));
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
            auto cell = table->cellForRowAtIndexPath({s, r});
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->textLabel()->text(), rows[size_t(s)][size_t(r)]);
            // Only the single row of section 1 shows a detail text; every other row's detail is
            // empty.
            EXPECT_EQ(cell->detailTextLabel()->text(), s == 1 ? "6.13M" : "");
            EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({s, r}).height(), 43);
        }
    }
    renderToFile(*window, "settings");
    // The tap goes to the only row of the last section.
    touch().tap(table->cellForRowAtIndexPath({3, 0}));
    pass(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(top(), page);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(UnopenedScreensTest, ThePromotionCardClosesAndOpensItsPageOnTheFirstTab) {
    // The tab shell's shape: the first tab's navigation stack is the root's first child.
    auto home = KuvNavigationController::create(std::make_shared<BaseViewController>());
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({home, KuvNavigationController::create(std::make_shared<BaseViewController>())});
    window->setRootViewController(tabs);
    settle();

    auto card = VRView::create();
    // The card is laid out for a 320-point width and scaled by u = 1.171875. The join button is
    // 235u = 275.39 points wide at x = 49.80, under a 413u-point body.
    const double u = 375 / 320.0;
    EXPECT_EQ(card->frame().size, (ui::Size{375, 413 * u + 36 * u}));
    EXPECT_EQ(card->joinButton()->frame(), ui::Rect((375 - 235 * u) / 2, 413 * u, 235 * u, 36 * u));
    EXPECT_EQ(card->joinButton()->currentTitle(), "立即参加");
    auto popup = ui::Popup::create(card, ui::PopupShowType::GrowIn, ui::PopupDismissType::ShrinkOut,
                                   ui::PopupMaskType::Dimmed, false, false);
    ASSERT_TRUE(popup->show());
    pass(ui::Popup::kAnimationDuration);
    renderToFile(*window, "promotion");

    touch().tap(card->closeButton());
    settle();
    EXPECT_TRUE(ui::Popup::showingPopups().empty());
    // Closing the card pushes nothing; the first tab keeps only its root.
    EXPECT_EQ(home->viewControllers().size(), 1u);

    // The same card view is shown again in a new popup, this time to take the join path.
    ASSERT_TRUE(ui::Popup::create(card, ui::PopupShowType::GrowIn, ui::PopupDismissType::ShrinkOut,
                                  ui::PopupMaskType::Dimmed, false, false)
                    ->show());
    pass(ui::Popup::kAnimationDuration);
    touch().tap(card->joinButton());
    pass(ui::ViewController::kTransitionDuration);
    EXPECT_TRUE(ui::Popup::showingPopups().empty());
    // Joining dismisses the popup and pushes exactly one controller onto the first tab's stack,
    // although the card was never inside that stack.
    ASSERT_EQ(home->viewControllers().size(), 2u);
    auto web = std::dynamic_pointer_cast<WebViewController>(home->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->banner, nullptr);
    // Clearing the root releases the tab shell and its stacks with the test.
    window->setRootViewController(nullptr);
}

} // namespace
