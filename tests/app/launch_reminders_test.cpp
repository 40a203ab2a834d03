#include "ShellFixture.h"

#include "core/db/DBHelper.h"
#include "platform/store/AppFolders.h"

#include <sqlite3.h>

namespace {

class LaunchRemindersTest : public ShellTest {
protected:
    // A new process: nothing open, nothing scheduled, the launch screen in its advertisement mode.
    void launchAsANewProcess() {
        DBHelper::sharedDBManage().close();
        resetServices();
        AppDelegate::instance().resetForLaunch();
        AppDelegate::instance().setTabScreens(screens());
        markGuideSeen();
        ASSERT_TRUE(svc::Application::shared().launch(AppDelegate::shared()));
        window = AppDelegate::instance().window();
    }
};

// The desktop keeps no reminder between runs: a start schedules those of the reservations still ahead, and the
// one whose programme begins then asks whether to watch it.
TEST_F(LaunchRemindersTest, AStartSchedulesTheRemindersOfReservationsAnEarlierRunStored) {
    auto& db = DBHelper::sharedDBManage();
    ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                              DBHelper::textOfStartTime(kStartTime + 3600.5), "足球之夜", "", "3", "1", "2023-11-15"));
    ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(5), "", "CCTV-1", "78",
                              DBHelper::textOfStartTime(kStartTime - 60), "早间新闻", "", "1", "2", "2023-11-14"));

    ASSERT_NO_FATAL_FAILURE(launchAsANewProcess());
    settle();

    auto scheduled = svc::LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u) << "one reminder, for the programme still ahead";
    EXPECT_EQ(scheduled[0].fireDate, kStartTime + 3600);
    EXPECT_EQ(scheduled[0].alertBody, "您预约的《足球之夜》即将播放...");
    EXPECT_EQ(scheduled[0].userInfo, (rt::Json{{"pushType", 4}, {"name", "足球之夜"}, {"channel_id", "12"}}));

    // No advertisement: the launch screen hands over to the tabs.
    loop.advance(AdViewController::kHandOverSeconds);
    loop.advance(ui::ViewController::kTransitionDuration);
    settle();
    ASSERT_NE(shellInWindow(), nullptr);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    loop.advance(3600);
    settle();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "预约提示");
    EXPECT_EQ(alerts[0]->message(), "您预约的 足球之夜 即将播放，快点游过来哦~");
    EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty());
}

// A busy start: the programme was still ahead when the table was read, but its start has come by the time the
// reminders are scheduled. It reminds at once rather than never.
TEST_F(LaunchRemindersTest, AProgrammeThatBeginsWhileTheStartIsBusyRemindsAtOnce) {
    auto& db = DBHelper::sharedDBManage();
    ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                              DBHelper::textOfStartTime(kStartTime + 2), "足球之夜", "", "3", "1", "2023-11-15"));

    ASSERT_NO_FATAL_FAILURE(launchAsANewProcess());
    ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(5.0)) << "the table read, its answer waiting for the main queue";
    clock->set(kStartTime + 5);
    settle();

    EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "预约提示");
    EXPECT_EQ(alerts[0]->message(), "您预约的 足球之夜 即将播放，快点游过来哦~");
}

// A programme whose start falls within the second the table is read: its whole-second fire date has passed, but
// the programme is still ahead, so it reminds at once. One that began a moment before the read is gone.
TEST_F(LaunchRemindersTest, AProgrammeDueWithinTheSecondOfTheReadRemindsAtOnce) {
    auto& db = DBHelper::sharedDBManage();
    ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                              DBHelper::textOfStartTime(kStartTime + 0.5), "足球之夜", "", "3", "1", "2023-11-15"));
    ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(5), "", "CCTV-1", "78",
                              DBHelper::textOfStartTime(kStartTime - 0.5), "早间新闻", "", "1", "2", "2023-11-14"));

    ASSERT_NO_FATAL_FAILURE(launchAsANewProcess());
    settle();
    loop.advance(AdViewController::kHandOverSeconds);
    loop.advance(ui::ViewController::kTransitionDuration);
    settle();

    EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the programme due now reminds, the one already begun does not";
    EXPECT_EQ(alerts[0]->message(), "您预约的 足球之夜 即将播放，快点游过来哦~");
}

// Another program holds the store while the run starts: no reminder can be read then, and the reminders come
// once the store opens on its later try, not only at the next reservation change.
TEST_F(LaunchRemindersTest, AStartThatFindsTheStoreHeldRemindsOnceTheStoreOpens) {
    auto& db = DBHelper::sharedDBManage();
    ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                              DBHelper::textOfStartTime(kStartTime + 3600), "足球之夜", "", "3", "1", "2023-11-15"));
    db.close();
    const auto file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; INSERT INTO MyPlayHistory (channel_id) VALUES ('7')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder);

    ASSERT_NO_FATAL_FAILURE(launchAsANewProcess());
    ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(10.0));
    settle();
    EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty()) << "nothing could be read yet";

    sqlite3_close(holder);
    // Past the store's time before it tries again, and the reminders' own wait for it.
    for (int i = 0; i < 4; ++i) {
        loop.advance(DBHelper::kReopenAfter);
        ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(10.0));
        settle();
    }
    auto scheduled = svc::LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].fireDate, kStartTime + 3600);
    EXPECT_EQ(scheduled[0].alertBody, "您预约的《足球之夜》即将播放...");
}

// The store stays held well past the reminders' second try: the reminders come as soon as the store opens,
// whether a try of their own or another screen's operation opens it; a programme that began while the store
// was held reminds at once, and one that had begun before the start does not.
TEST_F(LaunchRemindersTest, AStoreHeldPastTheSecondRetryRemindsAsSoonAsItOpens) {
    const auto file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    struct Case {
        const char* what;
        bool openedElsewhere; // another screen's operation opens the store before the reminders try again
        double openedAt;      // when, after the start, the store opens
    };
    const Case cases[] = {
        {"the reminders' own try opens it", false, 3 * (DBHelper::kReopenAfter + 1) + DBHelper::kReopenAfter + 1},
        {"another operation opens it", true, 3 * (DBHelper::kReopenAfter + 1) + DBHelper::kReopenAfter + 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& alert : ui::AlertView::visibleAlerts())
            alert->dismiss(false);
        clock->set(kStartTime);
        auto& db = DBHelper::sharedDBManage();
        db.close();
        std::filesystem::remove(file);
        ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(12), "", "CCTV-5", "77",
                                  DBHelper::textOfStartTime(kStartTime + 3600), "足球之夜", "", "3", "1",
                                  "2023-11-15"));
        ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(13), "", "CCTV-13", "78",
                                  DBHelper::textOfStartTime(kStartTime + 21), "午间新闻", "", "1", "2", "2023-11-14"));
        ASSERT_TRUE(db.bookInsert(DBHelper::textOfChannelId(5), "", "CCTV-1", "79",
                                  DBHelper::textOfStartTime(kStartTime - 60), "早间新闻", "", "1", "2", "2023-11-14"));
        db.close();
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; UPDATE MyReserve SET tvName = tvName", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(holder);

        ASSERT_NO_FATAL_FAILURE(launchAsANewProcess());
        ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(10.0));
        settle();
        // The start's read and three more tries find it held.
        for (int i = 0; i < 3; ++i) {
            loop.advance(DBHelper::kReopenAfter + 1);
            ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(10.0));
            settle();
        }
        EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty()) << "nothing could be read yet";
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        sqlite3_close(holder);

        loop.advance(c.openedAt - (clock->now() - kStartTime));
        if (c.openedElsewhere)
            EXPECT_EQ(db.recordCount(), 0);
        ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(10.0));
        settle();
        ASSERT_TRUE(rt::GlobalQueue::instance().waitIdle(10.0));
        settle();

        auto scheduled = svc::LocalNotifications::shared().scheduled();
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_EQ(scheduled[0].alertBody, "您预约的《足球之夜》即将播放...");
        auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "the programme that began while the store was held, and only that one";
        EXPECT_EQ(alerts[0]->message(), "您预约的 午间新闻 即将播放，快点游过来哦~");
    }
}

} // namespace
