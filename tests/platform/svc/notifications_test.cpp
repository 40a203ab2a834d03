/*
 * Exercises the local and remote notification services against a recording application delegate
 * and a main loop that the test advances by hand. Notifications are scheduled through
 * LocalNotifications or PushClient, time moves with loop.advance, and each test checks where a
 * notification lands. While the application is active it goes to the delegate. In the background
 * it goes to the delivered list and the icon badge. When it starts the application it comes
 * through the launch options. Every test launches the shared Application with a fresh
 * RecordingDelegate and clears its launch events, so the expected event lists begin with the
 * test's own actions.
 */
#include "SvcFixture.h"

#include "platform/rt/NotificationCenter.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/PushClient.h"

namespace {

using svc::Application;
using svc::LocalNotification;
using svc::LocalNotifications;
using svc::PushClient;

// Builds a reminder with every field filled. The identifier is always "REMINDER", which the cancel
// test depends on, and the name goes into both the alert body and userInfo so the tests can tell
// reminders apart.
LocalNotification reminder(double at, const std::string& name) {
    LocalNotification n;
    n.fireDate = at;
    n.alertBody = "您预约的《" + name + "》即将播放...";
    n.alertAction = "打开";
    n.applicationIconBadgeNumber = 1;
    n.identifier = "REMINDER";
    n.userInfo = {{"pushType", 4}, {"name", name}, {"channel_id", "7"}};
    return n;
}

class LocalNotificationTest : public SvcTest {
protected:
    // Launching records launch events in the delegate. Clearing them afterwards keeps those out of
    // every expected list below.
    void SetUp() override {
        SvcTest::SetUp();
        delegate = std::make_shared<RecordingDelegate>();
        Application::shared().launch(delegate);
        delegate->events.clear();
    }
    std::shared_ptr<RecordingDelegate> delegate;
    LocalNotifications& center = LocalNotifications::shared();
};

TEST_F(LocalNotificationTest, FiresAtItsDateInOrderIntoTheDelegateWhileInFront) {
    double now = rt::now();
    // The later reminder is scheduled first. The listing still puts now+60 ahead of now+3600,
    // which shows it is ordered by fireDate.
    ASSERT_TRUE(center.schedule(reminder(now + 3600, "晚间新闻")));
    ASSERT_TRUE(center.schedule(reminder(now + 60, "早间新闻")));
    auto listed = center.scheduled();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].userInfo["name"], "早间新闻"); // by date, not by order of scheduling

    // 59.9 s leaves the first reminder 0.1 s short of its date, so nothing may fire yet. The next
    // 0.1 s reaches exactly now+60, which fires it and leaves the clock on that date.
    loop.advance(59.9);
    EXPECT_TRUE(delegate->local.empty());
    loop.advance(0.1);
    ASSERT_EQ(delegate->local.size(), 1u);
    EXPECT_EQ(delegate->local[0].alertBody, "您预约的《早间新闻》即将播放...");
    EXPECT_DOUBLE_EQ(rt::now(), now + 60);
    // Firing takes the notification off the scheduled list, leaving only the one at now+3600.
    EXPECT_EQ(center.scheduled().size(), 1u);

    // 3600 more seconds lands at now+3660, past the second date, so it fires within this one
    // advance.
    loop.advance(3600);
    ASSERT_EQ(delegate->local.size(), 2u);
    EXPECT_EQ(delegate->local[1].userInfo["pushType"], 4);
    EXPECT_TRUE(center.scheduled().empty());
    // Both fired while active, so each reached the delegate as "local/active" and nothing went to
    // the delivered list.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"local/active", "local/active"}));
    EXPECT_TRUE(center.delivered().empty());
}

TEST_F(LocalNotificationTest, InTheBackgroundItWaitsWithTheBadgeUntilOpened) {
    center.schedule(reminder(rt::now() + 10, "体育"));
    // Entering the background before the date sends the firing to the delivered list and the badge
    // instead of the delegate.
    Application::shared().enterBackground();
    loop.advance(10);
    EXPECT_TRUE(delegate->local.empty());
    ASSERT_EQ(center.delivered().size(), 1u);
    // The badge takes the reminder's applicationIconBadgeNumber of 1.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 1);

    // Opening the delivered notification first brings the application forward. The notification
    // then arrives as "local/inactive", only after that comes "active", and it leaves the
    // delivered list.
    Application::shared().openLocalNotification(center.delivered()[0]);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"background", "foreground", "local/inactive", "active"}));
    EXPECT_TRUE(center.delivered().empty());
    EXPECT_EQ(Application::shared().state(), Application::State::Active);
}

TEST_F(LocalNotificationTest, RefusesPastDatesAndBeyondTheLimit) {
    double now = rt::now();
    // A fireDate equal to now is refused just like a past one, so the date must be strictly later
    // than now.
    EXPECT_FALSE(center.schedule(reminder(now, "now")));
    EXPECT_FALSE(center.schedule(reminder(now - 1, "past")));
    // Fills exactly kLimit slots with distinct future dates. The next one is refused even though
    // its date, now+1, is earlier than all of them, so the limit counts notifications and does not
    // push out the latest one.
    for (size_t i = 0; i < LocalNotifications::kLimit; ++i)
        ASSERT_TRUE(center.schedule(reminder(now + 100 + static_cast<double>(i), "n")));
    EXPECT_FALSE(center.schedule(reminder(now + 1, "one too many")));
    EXPECT_EQ(center.scheduled().size(), LocalNotifications::kLimit);
}

TEST_F(LocalNotificationTest, CancelledNotificationsNeverFireAndBadgeZeroClearsDelivered) {
    double now = rt::now();
    center.schedule(reminder(now + 5, "a"));
    auto other = reminder(now + 6, "b");
    other.identifier = "OTHER";
    center.schedule(other);
    // cancel removes by identifier and returns how many it removed. Only reminder "a" carries
    // "REMINDER", so the count is 1 and "OTHER" stays scheduled.
    EXPECT_EQ(center.cancel("REMINDER"), 1u);
    EXPECT_EQ(center.scheduled().size(), 1u);
    // clearAllLocalNotifications removes what cancel left, so advancing past both dates fires
    // nothing.
    PushClient::shared().clearAllLocalNotifications();
    loop.advance(60);
    EXPECT_TRUE(delegate->local.empty());

    Application::shared().enterBackground();
    // presentNow delivers at once whatever the date is. In the background it lands in the
    // delivered list.
    center.presentNow(reminder(now, "c"));
    EXPECT_EQ(center.delivered().size(), 1u);
    // Setting the badge to zero also empties the delivered list.
    Application::shared().setApplicationIconBadgeNumber(0);
    EXPECT_TRUE(center.delivered().empty());
}

TEST_F(LocalNotificationTest, PushClientSchedulesWithEveryField) {
    rt::Json info = {{"pushType", 4}, {"name", "新闻"}, {"channel_id", "12"}};
    // The arguments are fire date, body, badge, action, identifier, userInfo and sound name, in
    // that order. Each one is checked on the scheduled notification below.
    ASSERT_TRUE(PushClient::shared().setLocalNotification(rt::now() + 30, "body", 1, "打开", "KEY", info,
                                                          LocalNotification::kDefaultSoundName));
    auto listed = center.scheduled();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].alertBody, "body");
    EXPECT_EQ(listed[0].applicationIconBadgeNumber, 1);
    EXPECT_EQ(listed[0].alertAction, "打开");
    EXPECT_EQ(listed[0].identifier, "KEY");
    EXPECT_EQ(listed[0].userInfo, info);
    EXPECT_EQ(listed[0].soundName, "default");
    // PushClient refuses a past date in the same way schedule does.
    EXPECT_FALSE(PushClient::shared().setLocalNotification(rt::now() - 1, "late", 1, "", "KEY", info, ""));
}

TEST_F(LocalNotificationTest, StateChangesReachTheDelegateAndTheNotificationCentre) {
    std::vector<std::string> posted;
    auto& centre = rt::NotificationCenter::instance();
    // All four observers are registered under this test object, so removeObserver(this) drops them
    // together before the comparison.
    for (auto* name : {Application::kWillResignActiveNotification, Application::kDidEnterBackgroundNotification,
                       Application::kWillEnterForegroundNotification, Application::kDidBecomeActiveNotification})
        centre.addObserver(this, name, [&](const rt::Notification& n) { posted.push_back(n.name); });
    auto& app = Application::shared();
    // Going from Active to Inactive posts only the will-resign notification.
    app.resignActive(); // a call comes in
    EXPECT_EQ(app.state(), Application::State::Inactive);
    app.becomeActive();
    app.enterBackground();
    // A second enterBackground while already in the background posts nothing and records no
    // delegate event.
    app.enterBackground(); // already there
    app.enterForeground();
    centre.removeObserver(this);
    // Going from Inactive to active posts only did-become-active. Going from Active to the
    // background posts will-resign first and then did-enter-background.
    EXPECT_EQ(posted, (std::vector<std::string>{
                          Application::kWillResignActiveNotification, Application::kDidBecomeActiveNotification,
                          Application::kWillResignActiveNotification, Application::kDidEnterBackgroundNotification,
                          Application::kWillEnterForegroundNotification, Application::kDidBecomeActiveNotification}));
    // The delegate records no event for resigning, and enterForeground gives it both "foreground"
    // and "active".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"active", "background", "foreground", "active"}));
}

// Reuses the launched application and recording delegate from LocalNotificationTest.
class PushClientTest : public LocalNotificationTest {};

TEST_F(PushClientTest, RegistrationHandsATokenLaterOnMainOrAnError) {
    auto& push = PushClient::shared();
    push.registerForRemoteNotifications(PushClient::Badge | PushClient::Sound | PushClient::Alert);
    // The token is handed over only from the main loop, never while registration is running.
    EXPECT_TRUE(delegate->token.empty()); // never inside the call
    loop.runUntilIdle();
    // runUntilIdle drains the queued hand-off. The token must be 64 characters of lowercase hex
    // digits.
    ASSERT_EQ(delegate->token.size(), 64u);
    EXPECT_EQ(delegate->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto first = delegate->token;
    // Registering again with other types gives back the same token.
    push.registerForRemoteNotifications(PushClient::Alert);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->token, first); // the device keeps its token

    // setRegistrationError makes the next registration report that error instead of a token, and
    // the error also arrives from the loop.
    push.setRegistrationError("no network");
    push.registerForRemoteNotifications(PushClient::Alert);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->registrationError, "no network");
}

TEST_F(PushClientTest, APayloadReachesAnApplicationInFrontAtOnceElseWhenOpened) {
    auto& push = PushClient::shared();
    // While the application is active, an injected payload reaches the delegate once the loop runs
    // and is recorded as "remote/active".
    push.injectPayload({{"pushType", 1}, {"channel_id", "3"}});
    loop.runUntilIdle();
    ASSERT_EQ(delegate->remote.size(), 1u);
    EXPECT_EQ(delegate->events.back(), "remote/active");

    Application::shared().enterBackground();
    rt::Json payload = {{"pushType", 2}, {"link_url", "http://example.com/"}};
    // In the background the payload is held in pendingPayloads instead of going to the delegate.
    push.injectPayload(payload);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->remote.size(), 1u);
    ASSERT_EQ(push.pendingPayloads().size(), 1u);
    // Opening delivers the payload at once as "remote/inactive", without running the loop, and
    // removes it from the pending list. Another event follows it, so the check reads the one
    // before last.
    Application::shared().openRemoteNotification(payload);
    EXPECT_EQ(delegate->remote.size(), 2u);
    EXPECT_EQ(delegate->events[delegate->events.size() - 2], "remote/inactive");
    EXPECT_TRUE(push.pendingPayloads().empty());
}

// Started from a remote notification, the application hears of it after the launch, still inactive, as when one
// is opened while it runs; a local notification that starts it comes only in the launch options.
TEST_F(PushClientTest, TheNotificationThatStartsTheApplicationArrivesOnceBeforeItIsActive) {
    auto& app = Application::shared();
    auto& push = PushClient::shared();
    rt::Json payload = {{"pushType", 3}, {"channel_id", "12"}, {"programe_id", 77}};
    // reset leaves the application not running, so the injected payload can only wait in
    // pendingPayloads.
    app.reset(); // not running: the payload waits for the user
    push.injectPayload(payload);
    loop.runUntilIdle();
    ASSERT_EQ(push.pendingPayloads().size(), 1u);

    auto started = std::make_shared<RecordingDelegate>();
    svc::LaunchOptions options;
    options.remoteNotification = payload;
    // Launching with the payload in the options delivers it once after "launch" and before
    // "active", and clears it from the pending list.
    ASSERT_TRUE(app.launch(started, options));
    EXPECT_EQ(started->events, (std::vector<std::string>{"launch", "remote/inactive", "active"}));
    EXPECT_EQ(started->remote, std::vector<rt::Json>{payload});
    EXPECT_TRUE(push.pendingPayloads().empty()) << "opened, so no longer waiting";
    // Running the loop afterwards must not hand the same payload over a second time.
    loop.runUntilIdle();
    EXPECT_EQ(started->remote.size(), 1u);

    app.reset();
    auto fromReminder = std::make_shared<RecordingDelegate>();
    svc::LaunchOptions local;
    // A local notification in the launch options produces only "launch" and "active", and nothing
    // reaches the delegate's local list.
    local.localNotification = reminder(rt::now(), "晚间新闻");
    ASSERT_TRUE(app.launch(fromReminder, local));
    EXPECT_EQ(fromReminder->events, (std::vector<std::string>{"launch", "active"}));
    EXPECT_TRUE(fromReminder->local.empty());
}

} // namespace
