/*
 * Checks how a notification payload travels from the application delegate, or from a launch with
 * options, to what the tab shell finally shows, and that the icon badge is cleared on the way. The
 * fixture's opened() flattens the window into one comparable line: the presented play screen, the
 * web page on top of the selected tab's stack, the recorded details, every visible alert with its
 * buttons, and the home banners. Each case pushes or launches, then moves the manual loop on by
 * the hand-over and transition times and settles before comparing. clearWindow empties the window
 * between cases, since the fixture's loop, window and details are shared by every case in a test.
 */
#include "ShellFixture.h"

#include "core/db/DBHelper.h"
#include "core/ui/WebViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "player/PlayViewController.h"

#include <fmt/format.h>

#include <optional>

namespace {

// Adds two helpers to the shell fixture: a one-line picture of what is on screen, and the loopback
// address that web payloads point at.
class RoutingTest : public ShellTest {
protected:
    // What the application shows after a routing, in one line.
    std::string opened(const std::shared_ptr<MainTabBarController>& shell) {
        // Parts are collected in a fixed order (play, web, details, alerts, banners) and joined
        // with "; ", so a play screen under a reminder alert reads "play 12/0; alert …".
        std::vector<std::string> seen;
        // Only a PlayViewController presented by the shell counts; any other presented screen adds
        // nothing.
        if (auto play = std::dynamic_pointer_cast<PlayViewController>(shell->presentedViewController()))
            seen.push_back(fmt::format("play {}/{}", play->channel_id(), play->pg_id()));
        // The selected tab must be a navigation stack; if it is not, the cast gives null and the
        // web part is skipped.
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(shell->selectedViewController());
        // A web screen without a banner still shows up, with "?" for its link and title.
        if (auto web = stack ? std::dynamic_pointer_cast<WebViewController>(stack->topViewController()) : nullptr)
            seen.push_back(fmt::format("web {} {}", web->banner ? web->banner->slide_link : "?",
                                       web->banner ? web->banner->slide_title : "?"));
        // Details recorded by the fixture print as channel/program/preType, e.g. "detail 12/77/2".
        for (const auto& d : details)
            seen.push_back(fmt::format("detail {}/{}/{}", d.channelId, d.programeId, d.preType));
        for (const auto& alert : ui::AlertView::visibleAlerts()) {
            std::string buttons;
            for (size_t i = 0; i < alert->buttonCount(); ++i)
                buttons += (i ? "," : "") + alert->buttonTitle(i);
            seen.push_back(fmt::format("alert {}|{}|{}", alert->title(), alert->message(), buttons));
        }
        // Without a home screen the loop runs over an empty vector and adds no banner part.
        for (const auto& b : home ? home->banners : std::vector<std::shared_ptr<BannerModel>>{})
            seen.push_back(fmt::format("banner {}", b->slide_type));
        std::string line;
        for (const auto& s : seen)
            line += (line.empty() ? "" : "; ") + s;
        // An empty window reads "nothing", the value expected for every payload that must not
        // route.
        return line.empty() ? "nothing" : line;
    }

    // Uses the loopback server's port, so the expected web line carries the same link as the
    // payload.
    std::string webLink() const { return fmt::format("http://127.0.0.1:{}/news", server.port()); }

    // Alerts, the presented screen and the shell go, so the next case starts on an empty window.
    void clearWindow(const std::shared_ptr<MainTabBarController>& shell) {
        // Dismissed without animation so none is still visible when the next case reads the
        // alerts.
        for (auto& alert : ui::AlertView::visibleAlerts())
            alert->dismiss(false);
        if (shell->presentedViewController())
            shell->dismissViewController(false);
        // Detaching the shell makes the next case build its root again instead of inheriting this
        // one.
        window->setRootViewController(nullptr);
        settle();
    }
};

// Every payload, routed while the launch screen is root (kept, then opened after the hand-over with no
// question) and while the tab shell is root (opened at once; a reminder asks first).
TEST_F(RoutingTest, PayloadsOpenTheirScreenFromEitherRootAndClearTheBadge) {
    // Computed once so the payload and the expected web line carry the same link.
    const std::string link = webLink();
    const std::string reminderAlert = "alert 预约提示|您预约的 足球之夜 即将播放，快点游过来哦~|取消,去看看";
    // fromLaunch and fromShell are the opened() lines expected for each root.
    struct Case {
        const char* what;
        std::optional<rt::Json> payload;
        std::string fromLaunch;
        std::string fromShell;
    };
    // channel_id comes as a number and as the string "12"; both must route to channel 12. The last
    // five rows, with type 0, no type, a null type, an array or no payload at all, must open
    // nothing from either root.
    const std::vector<Case> cases = {
        {"1 play", rt::Json{{"pushType", 1}, {"channel_id", 12}}, "play 12/0", "play 12/0"},
        {"2 web", rt::Json{{"pushType", 2}, {"link_url", link}, {"name", "新闻"}}, "web " + link + " 新闻",
         "web " + link + " 新闻"},
        {"3 detail", rt::Json{{"pushType", 3}, {"channel_id", "12"}, {"programe_id", 77}}, "detail 12/77/2",
         "detail 12/77/2"},
        {"4 reminder", rt::Json{{"pushType", 4}, {"channel_id", "12"}, {"name", "足球之夜"}}, "play 12/0",
         reminderAlert},
        {"0", rt::Json{{"pushType", 0}, {"channel_id", 12}}, "nothing", "nothing"},
        {"absent type", rt::Json{{"channel_id", 12}}, "nothing", "nothing"},
        {"null type", rt::Json{{"pushType", nullptr}, {"channel_id", 12}}, "nothing", "nothing"},
        {"not a dictionary", rt::Json::array({1, 4}), "nothing", "nothing"},
        {"no payload", std::nullopt, "nothing", "nothing"},
    };
    auto& app = svc::Application::shared();
    for (const auto& c : cases) {
        // Each payload is routed twice, first with the launch screen as root and then with the tab
        // shell.
        for (bool fromLaunch : {true, false}) {
            SCOPED_TRACE(fmt::format("{} from the {}", c.what, fromLaunch ? "launch screen" : "tab shell"));
            // Details from the previous run would otherwise appear in this run's line.
            details.clear();
            // A nonzero badge beforehand shows that routing cleared it, not that it was already 0.
            app.setApplicationIconBadgeNumber(3);
            std::shared_ptr<MainTabBarController> shell;
            if (fromLaunch) {
                auto launch = showLaunchScreen(); // guide pages: nothing to wait for
                AppDelegate::instance().pushNotificationData(c.payload);
                // The badge is cleared at once, before the hand-over, even though nothing opens
                // yet.
                EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
                EXPECT_EQ(window->rootViewController(), launch) << "kept until the hand-over";
                // Removing the ad and waiting the hand-over time replaces the launch screen with
                // the shell, which then opens the kept payload.
                launch->removeAdImage(false);
                loop.advance(AdViewController::kHandOverSeconds);
                shell = shellInWindow();
                ASSERT_NE(shell, nullptr);
            } else {
                shell = showShell();
                AppDelegate::instance().pushNotificationData(c.payload);
            }
            // Lets a presented play screen finish its transition before opened() looks for it.
            loop.advance(ui::ViewController::kTransitionDuration);
            settle();
            EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
            // Only the reminder differs: from the launch screen it plays 12/0 with no question,
            // over the shell it asks first.
            EXPECT_EQ(opened(shell), fromLaunch ? c.fromLaunch : c.fromShell);
            clearWindow(shell);
        }
    }
}

// A reminder over the tabs asks with two buttons; over the play screen it only tells with one.
TEST_F(RoutingTest, ReminderAsksWhenTabsShowAndOnlyTellsOverThePlayScreen) {
    auto shell = showShell();
    auto reminder = std::make_shared<NotificationModel>();
    reminder->pushType = 4;
    reminder->channel_id = 12;
    reminder->name = "足球之夜";

    // With false over the tabs the reminder drops down a solid two-button question.
    shell->pushNotificationChannel(reminder, false);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->transitionStyle, ui::AlertTransitionStyle::DropDown);
    EXPECT_EQ(alerts[0]->backgroundStyle, ui::AlertBackgroundStyle::Solid);
    ASSERT_EQ(alerts[0]->buttonCount(), 2u);
    // Button 1 is the destructive one, and it is the one that plays the channel.
    EXPECT_EQ(alerts[0]->buttonType(1), ui::AlertButtonType::Destructive);
    alerts[0]->tapButton(1); // "去看看"
    settle();
    auto play = std::dynamic_pointer_cast<PlayViewController>(shell->presentedViewController());
    ASSERT_NE(play, nullptr) << "去看看 plays the channel";
    EXPECT_EQ(play->channel_id(), 12);
    // The reminder names no program, so the play screen opens with program id 0.
    EXPECT_EQ(play->pg_id(), 0);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    // Over the play screen a reminder only tells, even when it was opened by the user.
    shell->pushNotificationChannel(reminder, true);
    alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->buttonCount(), 1u);
    EXPECT_EQ(alerts[0]->buttonTitle(0), "我知道了");
    alerts[0]->tapButton(0);
    // One clock second for the dismissal to finish before the alerts are counted.
    loop.advance(1);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(shell->presentedViewController(), play) << "nothing else opened";

    // "取消" closes and opens nothing.
    shell->dismissViewController(false);
    settle();
    shell->pushNotificationChannel(reminder, false);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    ui::AlertView::visibleAlerts()[0]->tapButton(0);
    loop.advance(1);
    EXPECT_EQ(shell->presentedViewController(), nullptr);
}

// The forced upgrade offer drops in over the tabs, then a kept notification presents the play screen over both;
// back from it, the offer is still in front and takes taps, and the tabs count as uncovered again.
TEST_F(RoutingTest, AnOfferShownBeforeThePlayScreenIsStillInFrontAfterIt) {
    // A forced upgrade reply, so the offer shows as soon as the shell is in the window.
    server.setReply("post_upgrade", {{"code", 0},
                                     {"data",
                                      {{"target_version", "99.0"},
                                       {"min_version", "98.0"},
                                       {"force_grade", true},
                                       {"notice", "必须更新"},
                                       {"download_url", "https://download.example/ombratv.deb"}}}});
    auto launch = showLaunchScreen();
    // Pushed while the launch screen is root, so it is kept until the hand-over.
    AppDelegate::instance().pushNotificationData(rt::Json{{"pushType", 1}, {"channel_id", 12}});
    launch->removeAdImage(false);
    settle();
    auto shell = shellInWindow();
    ASSERT_NE(shell, nullptr);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto offer = alerts[0];
    // A forced offer has one button only.
    ASSERT_EQ(offer->buttonCount(), 1u) << "forced: no way out";

    // The hand-over opens the kept payload, presenting the play screen over both the tabs and the
    // offer.
    loop.advance(AdViewController::kHandOverSeconds);
    loop.advance(ui::ViewController::kTransitionDuration);
    settle();
    auto play = std::dynamic_pointer_cast<PlayViewController>(shell->presentedViewController());
    ASSERT_NE(play, nullptr);
    play->dismissViewController(true);
    loop.advance(ui::ViewController::kTransitionDuration);
    settle();
    ASSERT_EQ(shell->presentedViewController(), nullptr);
    // After the play screen is gone the offer is still above the shell's view, in that order.
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{shell->view(), offer}));

    ui::TouchSimulator finger(window);
    // The hit test lands on the offer's button, so nothing left behind covers it.
    EXPECT_EQ(finger.tap(offer->buttonAt(0)), offer->buttonAt(0));
    EXPECT_EQ(svc::Application::shared().openedURLs(),
              std::vector<std::string>{"https://download.example/ombratv.deb"});
    // Tapping opens the download link but leaves a forced offer on screen.
    EXPECT_TRUE(offer->isVisible()) << "a forced offer stays";

    // A reminder now asks, as over the tabs.
    AppDelegate::instance().pushNotificationData(rt::Json{{"pushType", 4}, {"channel_id", "12"}, {"name", "足球之夜"}});
    alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    // The second alert is the reminder's two-button question, so the tabs count as uncovered
    // again.
    EXPECT_EQ(alerts[1]->buttonCount(), 2u);
}

// Follows each way a notification can arrive: in launch options, from the push client while
// active, and opened from the background.
TEST_F(RoutingTest, NotificationsReachTheDelegateTheWaysThePlatformDeliversThem) {
    auto& app = svc::Application::shared();
    auto& delegate = AppDelegate::instance();
    delegate.setTabScreens(screens());

    // Launched from a reminder: the launch screen keeps it and the channel plays once the tabs are there.
    svc::LocalNotification fired;
    fired.userInfo = {{"pushType", 4}, {"channel_id", "31"}, {"name", "晚间新闻"}};
    svc::LaunchOptions options;
    options.localNotification = fired;
    // Launching with a local notification in the options makes the launch screen root and keeps
    // the notification on it.
    ASSERT_TRUE(app.launch(AppDelegate::shared(), options));
    window = delegate.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isKeyWindow());
    auto launch = std::dynamic_pointer_cast<AdViewController>(window->rootViewController());
    ASSERT_NE(launch, nullptr);
    ASSERT_NE(launch->notificationdata(), nullptr);
    EXPECT_EQ(launch->notificationdata()->channel_id, 31);
    // Launch also sets up the push client, the share service and the map manager, checked here.
    EXPECT_FALSE(delegate.showNetworkWarning());
    EXPECT_EQ(svc::PushClient::shared().config()->channel, "ombratv");
    EXPECT_TRUE(svc::ShareService::shared().isRegistered());
    EXPECT_TRUE(delegate.mapManager().isStarted());
    settle();

    // The enter button exists before the hand-over is forced.
    ASSERT_NE(launch->enterButton(), nullptr);
    launch->removeAdImage(false);
    loop.advance(AdViewController::kHandOverSeconds);
    settle();
    auto shell = shellInWindow();
    ASSERT_NE(shell, nullptr);
    auto play = std::dynamic_pointer_cast<PlayViewController>(shell->presentedViewController());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->channel_id(), 31);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << "no question for a reminder the user opened";
    shell->dismissViewController(false);
    settle();

    // A remote notification arriving while the application is in front is handed on, not opened.
    svc::PushClient::shared().injectPayload({{"pushType", 1}, {"channel_id", 5}});
    settle();
    EXPECT_EQ(shell->presentedViewController(), nullptr);
    EXPECT_EQ(svc::PushClient::shared().handledNotifications().size(), 1u);

    // Opened from outside, it is opened.
    app.enterBackground();
    app.openRemoteNotification({{"pushType", 1}, {"channel_id", 5}});
    settle();
    play = std::dynamic_pointer_cast<PlayViewController>(shell->presentedViewController());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->channel_id(), 5);
    shell->dismissViewController(false);
    settle();

    // A reminder opened from the background, with the tabs in front, asks first.
    app.enterBackground();
    // The same reminder as at launch, but with the tabs in front it asks with two buttons instead
    // of playing.
    app.openLocalNotification(fired);
    settle();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->buttonCount(), 2u);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    // An incoming URL goes to the WeChat interface.
    EXPECT_TRUE(app.receiveURL("wx0b7a5c1e2d3f4a59://pay/?ret=0", "com.tencent.xin"));
}

// A remote notification the user opened to start the application is kept by the launch screen and opens its
// screen once the tabs are there, as a notification opened while the application runs does; the push client
// gets it too.
TEST_F(RoutingTest, ARemoteNotificationThatStartsTheApplicationOpensAfterTheHandOver) {
    // Each case launches afresh with its payload in the launch options and compares the screen
    // after the hand-over.
    const std::string link = webLink();
    struct Case {
        const char* what;
        rt::Json payload;
        std::string opens;
    };
    const std::vector<Case> cases = {
        {"1 play", {{"pushType", 1}, {"channel_id", 5}}, "play 5/0"},
        {"2 web", {{"pushType", 2}, {"link_url", link}, {"name", "新闻"}}, "web " + link + " 新闻"},
        {"3 detail", {{"pushType", 3}, {"channel_id", "12"}, {"programe_id", 77}}, "detail 12/77/2"},
        {"4 reminder", {{"pushType", 4}, {"channel_id", "31"}, {"name", "晚间新闻"}}, "play 31/0"},
        {"null type", {{"pushType", nullptr}, {"channel_id", 5}}, "nothing"},
    };
    auto& app = svc::Application::shared();
    auto& delegate = AppDelegate::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Services and the delegate are reset per case so the previous launch's windows and
        // handled notifications do not carry over.
        resetServices();
        delegate.resetForLaunch();
        delegate.setTabScreens(screens());
        details.clear();
        svc::LaunchOptions options;
        options.remoteNotification = c.payload;
        ASSERT_TRUE(app.launch(AppDelegate::shared(), options));
        EXPECT_EQ(app.state(), svc::Application::State::Active);
        window = delegate.window();
        ASSERT_NE(window, nullptr);
        auto launch = std::dynamic_pointer_cast<AdViewController>(window->rootViewController());
        ASSERT_NE(launch, nullptr);
        // The push client has exactly this payload right after launch, before the hand-over.
        EXPECT_EQ(svc::PushClient::shared().handledNotifications(), std::vector<rt::Json>{c.payload});
        settle();

        launch->removeAdImage(false);
        loop.advance(AdViewController::kHandOverSeconds);
        loop.advance(ui::ViewController::kTransitionDuration);
        settle();
        auto shell = shellInWindow();
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(opened(shell), c.opens);
        EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

        clearWindow(shell);
    }
}

// Coming back to the front clears the badge and schedules the reminders still ahead again.
TEST_F(RoutingTest, ForegroundClearsTheBadgeAndRebuildsTheReminders) {
    auto& app = svc::Application::shared();
    AppDelegate::instance().setTabScreens(screens());
    ASSERT_TRUE(app.launch(AppDelegate::shared()));
    window = AppDelegate::instance().window();
    settle();
    // A booking for channel 12 starting one hour after the clock's start, so its reminder is still
    // ahead.
    ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                                                      DBHelper::textOfStartTime(kStartTime + 3600), "足球之夜", "", "3",
                                                      "1", "2023-11-15"));
    AppDelegate::instance().registerLocalNotifications();
    settle();
    // Registering schedules exactly one local notification for that booking.
    ASSERT_EQ(svc::LocalNotifications::shared().scheduled().size(), 1u);

    app.setApplicationIconBadgeNumber(2);
    app.enterBackground();
    app.enterForeground();
    // The badge is already 0 right after entering the foreground, before settling.
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    settle();
    auto scheduled = svc::LocalNotifications::shared().scheduled();
    // Rebuilding must replace the schedule rather than add a second reminder for the same booking.
    ASSERT_EQ(scheduled.size(), 1u) << "the reminder ahead is scheduled again, once";
    // The reminder fires at the booking's start time.
    EXPECT_EQ(scheduled[0].fireDate, kStartTime + 3600);
    EXPECT_EQ(scheduled[0].alertBody, "您预约的《足球之夜》即将播放...");
}

} // namespace
