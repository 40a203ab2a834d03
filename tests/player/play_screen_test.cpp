/*
 * Runs the play screen, PlayViewController, end to end against a test app server, a local stream
 * server and a fake clock. open asks the server for a channel's details and presents the screen,
 * replyWithRoutes sets that reply, and leave dismisses it. The tests check the history record
 * written on a successful load, the start and end watching reports, the route failure log, the
 * cellular warning, the orientation lock and rendered snapshots. Leaving is also checked to cut
 * the player item off from every callback and timer, and to stop the local playlist server once
 * the player view is freed.
 */
#include "PlayScreenFixture.h"

#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "core/db/DBHelper.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseButton.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/AppState.h"
#include "core/util/UserData.h"
#include "platform/device/Device.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "player/OrvActivityImage.h"
#include "player/OrvPlayerBillLayer.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerLockLayer.h"
#include "player/OrvPlayerNavLayer.h"
#include "player/OrvPlayerView.h"
#include "player/PlayViewController.h"
#include "support/StreamServer.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST_F(PlayScreenTest, PlaysTheRoutesWritesTheHistoryAndReportsTheStart) {
    // The reply's code is not what decides: a channel with routes plays.
    replyWithRoutes(rt::Json::array({route(501, 1, stream.liveUrl("cctv5"), "高清"), route(502, 1, "", "标清")}), 3);
    // The start time has a fraction, and the start report sends the whole seconds, 1700000000.
    clock->set(1700000000.75);
    open(12, 42);

    ASSERT_EQ(server.requestCount("channel_detail"), 1u);
    EXPECT_EQ(server.lastRequest("channel_detail")->params["channel_id"], 12);
    auto view = play->playerView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(play->view()->subviews().front(), view) << "behind every other view";
    EXPECT_TRUE(play->backButton()->isDescendantOf(play->view().get()));
    EXPECT_EQ(view->frame(), play->view()->bounds());
    // The second route's empty address still counts as a play URL.
    EXPECT_EQ(view->playUrls().size(), 2u);
    ASSERT_NE(view->config(), nullptr);
    EXPECT_EQ(view->config()->channel_id, 12);
    EXPECT_EQ(view->config()->channelName, "CCTV-5 体育");
    EXPECT_EQ(view->config()->share_url, "http://share.example/12");
    EXPECT_EQ(view->config()->share_title, "看直播");
    EXPECT_EQ(view->config()->share_content, "CCTV-5 正在直播");
    EXPECT_EQ(view->config()->pg_id, 42);
    EXPECT_TRUE(play->dataStatusView()->isHidden());
    EXPECT_EQ(ui::StatusBar::style(), ui::StatusBarStyle::LightContent);

    auto history = DBHelper::sharedDBManage().checkRecordDateBase();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["channel_id"], "12");
    EXPECT_EQ(history[0]["channel_name"], "CCTV-5 体育");
    EXPECT_EQ(history[0]["channel_picurl"], "http://img.example/5.png");
    EXPECT_EQ(history[0]["channel_tagimg"], "http://img.example/hd.png");

    ASSERT_EQ(server.requestCount("post_user_watching"), 1u);
    rt::Json start = server.lastRequest("post_user_watching")->params;
    EXPECT_EQ(start["user_play_time"], 1700000000);
    EXPECT_EQ(start["user_play_heigth"], 667);
    EXPECT_EQ(start["user_play_width"], 375);
    EXPECT_EQ(start["channel_id"], 12);
    EXPECT_DOUBLE_EQ(start["user_gps_x"].get<double>(), 116.25);
    EXPECT_DOUBLE_EQ(start["user_gps_y"].get<double>(), 39.5);
    EXPECT_EQ(start["epg_id"], 0);
    EXPECT_EQ(start["pg_id"], 42);
    // The length and the failure flag belong only to the end report, which is not sent until the
    // screen is left.
    EXPECT_FALSE(start.contains("user_time_length"));
    EXPECT_FALSE(start.contains("user_play_fail"));
    EXPECT_EQ(server.requestCount("post_user_record"), 0u);

    ASSERT_TRUE(waitUntilPlaying());
    EXPECT_TRUE(play->isPlaying());
}

TEST_F(PlayScreenTest, LeavingReportsTheEndStopsTheLocalServerAndHearsNothingMoreFromTheItem) {
    // A route of the local kind: it plays through the local playlist server.
    replyWithRoutes(rt::Json::array({route(501, 5, "cctv5", "极速"), route(502, 1, stream.liveUrl("b"), "备用")}));
    open(12, 42);
    ASSERT_TRUE(waitUntilPlaying());
    ASSERT_TRUE(TVPlayerSDK::isServing());
    // An rfind of the prefix from position 0 that returns 0 is a starts-with test. The playing URL
    // is on localhost at the SDK's listening port.
    EXPECT_EQ(play->playerView()->playingUrl().rfind(
                  "http://localhost:" + std::to_string(TVPlayerSDK::listeningPort()) + "/", 0),
              0u)
        << "through the local server";

    std::weak_ptr<PlayViewController> weakScreen = play;
    // A strong reference to the view outlives the screen, so its item can be watched after the
    // screen has been dismissed.
    std::shared_ptr<OrvPlayerView> view = play->playerView(); // kept a moment longer than the screen
    // After 95.4 s the end report gives a length of 95 whole seconds.
    loop.advance(95.4);
    ui::TouchSimulator touch(window);
    touch.tap(play->backButton());
    settle();

    ASSERT_EQ(server.requestCount("post_user_record"), 1u);
    rt::Json end = server.lastRequest("post_user_record")->params;
    EXPECT_EQ(end["user_play_time"], 1700000095);
    EXPECT_EQ(end["user_time_length"], 95) << "seconds watched";
    EXPECT_EQ(end["user_play_fail"], false) << "the route played";
    EXPECT_TRUE(end["user_play_fail"].is_boolean());
    EXPECT_EQ(end["channel_id"], 12);
    EXPECT_EQ(end["pg_id"], 42);
    EXPECT_EQ(end["user_play_heigth"], 667);
    EXPECT_EQ(ui::StatusBar::style(), ui::StatusBarStyle::Default);

    // The stream dies while the screen is on its way out: its item must not report, switch or arm a timer.
    auto item = view->playerItem();
    ASSERT_NE(item, nullptr);
    // All four item callbacks have to be cleared, or a late status or buffer event could still
    // reach the departed view.
    EXPECT_FALSE(item->onStatusChange || item->onPlaybackBufferEmptyChange || item->onPlaybackLikelyToKeepUpChange ||
                 item->onFailedToPlayToEnd)
        << "nobody listens to the old item any more";
    EXPECT_EQ(rt::DelayedCalls::pendingCount(view.get()), 0u) << "no timed action of the player is armed";
    stream.stop();
    // A paused item may or may not notice; whatever it notices goes nowhere.
    loop.runUntil([&] { return !item->error().empty() || item->playbackBufferEmpty(); }, 3.0);
    for (int i = 0; i < 30; ++i) {
        loop.advance(1); // past the stall reopen and the start time-out
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 2.0);
    }
    settle();
    // No route log, no route switch and no second end report: the stream's death reached nothing.
    EXPECT_EQ(server.requestCount("post_route_log"), 0u);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 0) << "no switch to the second route";
    EXPECT_EQ(server.requestCount("post_user_record"), 1u);

    // Dropping both strong references and settling must free the screen and view. Only then does
    // the local server stop.
    play.reset();
    view.reset();
    settle();
    EXPECT_TRUE(weakScreen.expired()) << "the dismissed screen is gone with its player view";
    EXPECT_FALSE(TVPlayerSDK::isServing()) << "the local server stops with the player view";
    EXPECT_EQ(opener->presentedViewController(), nullptr);
}

TEST_F(PlayScreenTest, AReplyWithNothingToPlayShowsNoDataAndReportsNothing) {
    struct Case {
        const char* name;
        rt::Json reply;
    };
    // Each reply lacks something a load needs: routes, a channel, a channel object, any data, or
    // data as an object.
    const Case cases[] = {
        {"no routes", {{"code", 0}, {"data", {{"channel", channel()}, {"route", rt::Json::array()}}}}},
        {"no channel", {{"code", 0}, {"data", {{"route", rt::Json::array({route(1, 1, "http://a/b.m3u8", "x")})}}}}},
        {"channel not an object",
         {{"code", 0}, {"data", {{"channel", "12"}, {"route", rt::Json::array({route(1, 1, "http://a/b", "x")})}}}}},
        {"no data", {{"code", 1}, {"msg", "频道不存在"}}},
        {"data a list", {{"code", 0}, {"data", rt::Json::array()}}},
    };
    // Each case opens a fresh screen. The screen must show the no-data label, stop its spinner,
    // make exactly one request and, on leaving, write no history and send no report.
    for (const Case& c : cases) {
        server.clearRequests();
        server.setReply("channel_detail", c.reply);
        open();
        EXPECT_EQ(play->playerView(), nullptr) << c.name;
        EXPECT_FALSE(play->dataStatusView()->isHidden()) << c.name;
        EXPECT_EQ(play->dataStatusView()->stateLabel()->text(), "暂无数据~") << c.name;
        EXPECT_FALSE(play->activityIndicator()->isAnimating()) << c.name;
        leave();
        EXPECT_EQ(reports(), 0u) << c.name;
        EXPECT_TRUE(DBHelper::sharedDBManage().checkRecordDateBase().empty()) << c.name;
        EXPECT_EQ(server.requestCount("channel_detail"), 1u) << c.name;
    }
}

TEST_F(PlayScreenTest, AFailedRequestOffersARetryAndLeavingWhileWaitingWritesNothing) {
    // An HTTP 500 shows the network error text in the status view, and tapping that view retries.
    server.setStatus("channel_detail", 500);
    open();
    EXPECT_EQ(play->dataStatusView()->stateLabel()->text(), "无法连接到网络");
    EXPECT_FALSE(play->dataStatusView()->isHidden());

    replyWithRoutes(rt::Json::array({route(501, 1, stream.liveUrl("cctv5"), "高清")}));
    ui::TouchSimulator touch(window);
    // The tap hides the status view straight away, before the retried request comes back.
    touch.tap(play->dataStatusView());
    EXPECT_TRUE(play->dataStatusView()->isHidden());
    settle();
    EXPECT_EQ(server.requestCount("channel_detail"), 2u);
    EXPECT_NE(play->playerView(), nullptr);
    leave();
    EXPECT_EQ(server.requestCount("post_user_record"), 1u);

    // Leaving before the answer: the request is cancelled, and nothing is written or reported.
    server.clearRequests();
    DBHelper::sharedDBManage().clearRecordDateBase();
    // The detail request is held unanswered, so the screen can be left while it is pending.
    server.hold("channel_detail");
    play = PlayViewController::create(12, 0);
    ASSERT_TRUE(opener->presentViewController(play, false));
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    touch.tap(play->backButton());
    // Leaving cancels the pending request. The reply released afterwards, plus another second,
    // must not build a player, write history or report.
    EXPECT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0)) << "cancelled";
    server.release("channel_detail");
    settle();
    loop.advance(1);
    settle();
    EXPECT_EQ(play->playerView(), nullptr);
    EXPECT_EQ(reports(), 0u);
    EXPECT_TRUE(DBHelper::sharedDBManage().checkRecordDateBase().empty());
}

TEST_F(PlayScreenTest, WhenEveryRouteFailsTheEndReportSaysSoAndTheRouteReportsCarryTheProgramme) {
    // A stream address of another scheme fails like a dead route.
    replyWithRoutes(rt::Json::array({route(601, 1, "rtmp://live.example/cctv5", "RTMP")}));
    open(12, 42);
    ASSERT_TRUE(loop.runUntil([&] { return server.requestCount("post_route_log") == 1; }, 10.0));
    // The route log carries the programme id given to open and the failing route's id.
    EXPECT_EQ(server.lastRequest("post_route_log")->params["pg_id"], 42);
    EXPECT_EQ(server.lastRequest("post_route_log")->params["channel_route_id"], 601);
    EXPECT_EQ(play->playerView()->state(), OrvPlayerView::StateFailed);
    leave();
    ASSERT_EQ(server.requestCount("post_user_record"), 1u);
    // With no route having played, the end report sets user_play_fail to true.
    EXPECT_EQ(server.lastRequest("post_user_record")->params["user_play_fail"], true);
}

TEST_F(PlayScreenTest, OnCellularTheUserIsAskedFirstAndTheAnswerHoldsForTheProcess) {
    device::Device::setNetworkKind(device::NetworkKind::Cellular4G);
    replyWithRoutes(rt::Json::array({route(501, 1, stream.liveUrl("cctv5"), "高清")}));

    open();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto alert = alerts[0];
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "是否在非wifi环境下播放视频？");
    EXPECT_EQ(alert->transitionStyle, ui::AlertTransitionStyle::DropDown);
    EXPECT_EQ(alert->backgroundStyle, ui::AlertBackgroundStyle::Solid);
    ASSERT_EQ(alert->buttonCount(), 2u);
    EXPECT_EQ(alert->buttonTitle(0), "停止播放");
    EXPECT_EQ(alert->buttonType(0), ui::AlertButtonType::Default);
    EXPECT_EQ(alert->buttonTitle(1), "继续播放");
    EXPECT_EQ(alert->buttonType(1), ui::AlertButtonType::Destructive);
    // While the alert is up, no request at all has been made.
    EXPECT_EQ(server.requestCount(), 0u) << "nothing is asked before the answer";

    // The first button closes the screen without loading and leaves showNetworkWarning false, so
    // the next open asks again.
    alert->tapButton(0);
    settle();
    loop.advance(1);
    settle();
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(opener->presentedViewController(), nullptr) << "the screen closed";
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(AppState::shared().showNetworkWarning());

    open();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "asked again: the user did not agree";
    // The second button sets showNetworkWarning and loads the channel. Because the flag stays set,
    // the third open skips the alert.
    ui::AlertView::visibleAlerts()[0]->tapButton(1);
    settle();
    EXPECT_TRUE(AppState::shared().showNetworkWarning());
    EXPECT_EQ(server.requestCount("channel_detail"), 1u);
    EXPECT_NE(play->playerView(), nullptr);
    leave();

    open();
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << "not asked again in this process";
    EXPECT_EQ(server.requestCount("channel_detail"), 2u);
}

TEST_F(PlayScreenTest, TheLockKeepsTheScreenInLandscape) {
    replyWithRoutes(rt::Json::array({route(501, 1, stream.liveUrl("cctv5"), "高清")}));
    open();
    // Unlocked, the screen rotates and allows both portrait and landscape.
    EXPECT_TRUE(play->shouldAutorotate());
    EXPECT_EQ(play->supportedInterfaceOrientations(),
              unsigned(ui::OrientationMaskPortrait | ui::OrientationMaskLandscape));
    ui::TouchSimulator touch(window);
    // The lock layer is hidden in portrait, so it is shown by hand before its button is tapped.
    play->playerView()->lockLayer()->show();
    touch.tap(play->playerView()->lockLayer()->lockBtn());
    EXPECT_TRUE(play->islock());
    // While locked, only landscape is allowed.
    EXPECT_EQ(play->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskLandscape));
    touch.wait(0.5); // not a double tap
    touch.tap(play->playerView()->lockLayer()->lockBtn());
    EXPECT_FALSE(play->islock());
}

TEST_F(PlayScreenTest, RendersTheScreenWithItsControlsAndEachPanelOpen) {
    replyWithRoutes(
        rt::Json::array({route(501, 1, stream.liveUrl("cctv5"), "高清 1080P"),
                         route(502, 1, stream.liveUrl("cctv5b"), "标清 480P"), route(503, 5, "cctv5", "极速")}));
    rt::Json guide = rt::Json::array();
    const char* names[] = {"早间新闻", "足球之夜", "天气预报", "体育新闻", "篮球公园", "网球大师赛", "深夜剧场"};
    // Seven hourly entries, with ids 300 to 306, starting two hours before the clock base.
    for (int i = 0; i < 7; ++i)
        guide.push_back({{"channel_id", 12},
                         {"epg_id", 300 + i},
                         {"epg_name", names[i]},
                         {"epg_playtime", 1700000000.0 + 3600.0 * (i - 2)},
                         {"epg_endtime", 1700000000.0 + 3600.0 * (i - 1)}});
    server.setReply("epg_list", {{"code", 0}, {"data", {{"epg_list", guide}, {"total_count", 7}}}});
    // The booking's id 304, start time of base plus two hours and name all match the guide entry
    // at index 4.
    ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert("12", "", "CCTV-5 体育", "304",
                                                      DBHelper::textOfStartTime(1700000000.0 + 3600.0 * 2), "篮球公园",
                                                      "", "3", "1", "2023-11-14"));
    open(12, 0);
    ASSERT_TRUE(waitUntilPlaying());
    auto view = play->playerView();
    // Up to ten seconds are allowed for a decoded frame, so the snapshot shows a picture.
    EXPECT_TRUE(
        loop.runUntil([&] { return view->playerLayer() && view->playerLayer()->lastFrame().has_value(); }, 10.0))
        << "a picture to show";
    window->layoutIfNeeded();
    EXPECT_TRUE(view->isMaskShowing());
    EXPECT_TRUE(view->navLayer()->isVisible());
    EXPECT_TRUE(view->bottomLayer()->isVisible());
    renderToFile(*window, "play_screen_controls");

    ui::TouchSimulator touch(window);
    touch.tap(view->bottomLayer()->routeBtn());
    window->layoutIfNeeded();
    EXPECT_TRUE(view->lineLayer()->isVisible());
    // In portrait the route panel sits at y 452 (667 minus 215) and spans the full 375-point
    // width.
    EXPECT_EQ(view->lineLayer()->frame(), (ui::Rect{0, 667 - 215, 375, 170}));
    renderToFile(*window, "play_screen_route_list");

    // Half a second keeps this tap from pairing with the previous one into a double tap.
    touch.wait(0.5);
    touch.tap(view->bottomLayer()->billBtn());
    settle();
    // Opening the programme panel closes the route panel and loads seven entries for channel 12.
    EXPECT_FALSE(view->lineLayer()->isVisible()) << "one panel at a time";
    EXPECT_TRUE(view->billLayer()->isVisible());
    ASSERT_TRUE(view->billLayer()->bills().has_value());
    EXPECT_EQ(view->billLayer()->bills()->size(), 7u);
    EXPECT_EQ(server.lastRequest("epg_list")->params["channel_id"], 12);
    renderToFile(*window, "play_screen_programme_list");

    ui::InterfaceRotation::setDeviceOrientation(ui::DeviceOrientation::LandscapeLeft);
    settle();
    EXPECT_EQ(window->bounds().size, (ui::Size{667, 375}));
    // In landscape the window is 667 by 375, and the programme panel takes the rightmost 260
    // points, from x 407.
    EXPECT_EQ(view->billLayer()->frame(), (ui::Rect{667 - 260, 0, 260, 375}));
    renderToFile(*window, "play_screen_programme_list_landscape");
}

} // namespace
