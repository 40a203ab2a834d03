/*
 * Tests the single application delegate and what a launch hands down to core. The first test
 * checks that the cellular-warning flag is one answer shared with AppState, and that
 * resetForLaunch clears it. The second test launches through svc::Application with recording tab
 * screens. It then checks that each installed screen maker builds its controller from its
 * arguments and passes that screen's answer back to the caller. Last, it stores a reservation and
 * asks core for a reminder rebuild, which must end in exactly one scheduled local notification.
 */
#include "ShellFixture.h"

#include "app/AppDelegate.h"
#include "app/AppWiring.h"
#include "campaign/CaiPiaoView.h"
#include "campaign/CaiPiaoViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "core/db/DBHelper.h"
#include "core/ui/ScreenMakers.h"
#include "core/util/AppState.h"
#include "mine/ReserveDetailViewController.h"
#include "player/PlayViewController.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class AppDelegateTest : public AppTestEnvironment {};

TEST_F(AppDelegateTest, OneInstanceWhoseCellularFlagStartsOffAtEveryLaunch) {
    AppDelegate& a = AppDelegate::instance();
    EXPECT_EQ(&a, &AppDelegate::instance());
    EXPECT_FALSE(a.showNetworkWarning());
    EXPECT_EQ(a.window(), nullptr);
    a.setShowNetworkWarning(true);
    EXPECT_TRUE(AppDelegate::instance().showNetworkWarning());
    EXPECT_TRUE(AppState::shared().showNetworkWarning()) << "the screens read the same answer";
    a.resetForLaunch();
    EXPECT_FALSE(a.showNetworkWarning()) << "the answer is never carried into the next launch";
}

// Built on ShellTest, so the loopback server answers the launch's first requests and the services
// start from their first state.
class LaunchHandOverTest : public ShellTest {};

TEST_F(LaunchHandOverTest, TheLaunchHandsTheApplicationsScreensAndReminderRebuildDownToCore) {
    // The launch itself must install the makers; without this, makers left installed by an earlier
    // test could pass the checks below.
    AppWiring::uninstall(); // as a process finds it before start-up
    AppDelegate::instance().setTabScreens(screens());
    ASSERT_TRUE(svc::Application::shared().launch(AppDelegate::shared()));
    // The launch made its own key window; keeping it here lets settle lay it out and TearDown
    // clear its root.
    window = AppDelegate::instance().window();
    settle();

    const ScreenMakers makers = ScreenMakers::installed();
    ASSERT_TRUE(makers.play && makers.reserveDetail && makers.campaignTicket && makers.campaignPopup &&
                makers.claimForm);
    // The two arguments come back as channel_id 31 and pg_id 7, so the maker does not swap them.
    auto play = std::dynamic_pointer_cast<PlayViewController>(makers.play(31, 7));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->channel_id(), 31);
    EXPECT_EQ(play->pg_id(), 7);

    // Collects answers in call order: the detail page's true, the popup's false, then the form's
    // true, compared at the end.
    std::vector<bool> heard;
    auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(
        makers.reserveDetail(31, 88, 1, [&](bool reserved) { heard.push_back(reserved); }));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->channel_id(), 31);
    EXPECT_EQ(detail->pg_id(), 88);
    EXPECT_EQ(detail->preType(), 1);
    ASSERT_TRUE(detail->didBlock);
    detail->didBlock(true);

    // The link is only handed through, and each campaign screen must keep it as its share_url.
    const std::optional<std::string> link = "http://127.0.0.1:1/campaign";
    auto ticket = std::dynamic_pointer_cast<CaiPiaoViewController>(makers.campaignTicket(link));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->share_url, link);
    auto popup = std::dynamic_pointer_cast<CaiPiaoView>(
        makers.campaignPopup(link, [&](bool shared) { heard.push_back(shared); }));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->share_url, link);
    ASSERT_TRUE(popup->shareBlock);
    popup->shareBlock(false);
    auto form = std::dynamic_pointer_cast<CheckPhoneViewController>(
        makers.claimForm(link, [&](bool claimed) { heard.push_back(claimed); }));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->share_url, link);
    ASSERT_TRUE(form->didBlock);
    form->didBlock(true);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true})) << "each screen's answer reaches the caller";

    // A screen that changed a reservation asks core for the rebuild; the delegate's schedules the reminder.
    ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                                                      DBHelper::textOfStartTime(kStartTime + 3600), "足球之夜", "", "3",
                                                      "1", "2023-11-15"));
    // The reservation starts an hour after kStartTime and is still ahead, so the rebuild schedules
    // one reminder; settle runs the queued work that schedules it.
    AppState::shared().rebuildReminders();
    settle();
    auto scheduled = svc::LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].alertBody, "您预约的《足球之夜》即将播放...");
}

} // namespace
