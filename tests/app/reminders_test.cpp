/*
 * Checks how AppDelegate::registerLocalNotifications turns the reservation rows in the app's
 * database into scheduled local notifications. Rows are written through DBHelper, or straight into
 * the file with sqlite3 when a shape is needed that the store never writes. Each rebuild's answer
 * is then let through the test loop, and the schedule is read back from the LocalNotifications
 * singleton. LocalNotifications and PushClient are shared singletons, so both are reset before and
 * after every test and nothing scheduled in one test can leak into the next.
 */
#include "app/AppDelegate.h"
#include "core/db/DBHelper.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/store/AppFolders.h"
#include "platform/svc/Application.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/PushClient.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

class RemindersTest : public AppTestEnvironment {
protected:
    // Starts each test with no scheduled or delivered notifications, whatever an earlier test left
    // behind.
    void SetUp() override {
        AppTestEnvironment::SetUp();
        svc::LocalNotifications::shared().reset();
        svc::PushClient::shared().reset();
    }
    // Both singletons are cleared before the base environment is taken down, so the next test
    // starts with neither.
    void TearDown() override {
        svc::LocalNotifications::shared().reset();
        svc::PushClient::shared().reset();
        AppTestEnvironment::TearDown();
    }

    // A reservation row as the programme list writes it.
    static void reserve(int64_t channelId, double start, const std::string& name) {
        // The channel id and start time go in through DBHelper's own text forms, as the store
        // expects them. ASSERT_TRUE in a helper ends only this helper, not the calling test.
        ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(DBHelper::textOfChannelId(channelId), "", "CCTV-5", "77",
                                                          DBHelper::textOfStartTime(start), name, "", "3", "1",
                                                          "2023-11-15"));
    }

    // A row whose name columns are NULL (as an older writer may have left them); the store never writes these.
    void reserveWithNullNames(int64_t channelId, double start, const char* subtitle) {
        DBHelper::sharedDBManage().bookExist("0", "0"); // opens the file and makes the tables
        DBHelper::sharedDBManage().close();             // the store keeps the file to itself while open
        // The file is opened directly so that the name columns stay unset, which the store's own
        // insert would never allow.
        sqlite3* db = nullptr;
        auto path = store::AppFolders::documentsDir() / DBHelper::kFileName;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // Only channelId, proStarttime and programDesc are given; SQL leaves every other column at
        // its default.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO MyReserve (channelId,proStarttime,programDesc) VALUES(?,?,?)", -1,
                                     &stmt, nullptr),
                  SQLITE_OK);
        auto id = DBHelper::textOfChannelId(channelId);
        auto st = DBHelper::textOfStartTime(start);
        sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, st.c_str(), -1, SQLITE_TRANSIENT);
        // A null subtitle binds SQL NULL, leaving the row with neither a name nor a subtitle,
        // which is the case for the fixed fallback text.
        if (subtitle)
            sqlite3_bind_text(stmt, 3, subtitle, -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt, 3);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // The rebuild's answer arrives on the main loop, so scheduled() is read only after
    // runUntilIdle has let it through.
    std::vector<svc::LocalNotification> rebuild() {
        AppDelegate::instance().registerLocalNotifications();
        loop.runUntilIdle();
        return svc::LocalNotifications::shared().scheduled();
    }
};

// 3600.9 is cut to 3600; the row that started 60 s ago gets no reminder, so only two remain, in
// order of their start.
TEST_F(RemindersTest, OneReminderPerFutureReservationAtItsWholeSecondStart) {
    reserve(12, kStartTime + 3600.9, "足球之夜");
    reserve(5, kStartTime - 60, "早间新闻"); // already started
    reserve(7, kStartTime + 7200, "天气预报");

    auto scheduled = rebuild();
    ASSERT_EQ(scheduled.size(), 2u);
    const auto& first = scheduled[0];
    EXPECT_DOUBLE_EQ(first.fireDate, kStartTime + 3600) << "the fraction of the start is dropped";
    EXPECT_EQ(first.alertBody, "您预约的《足球之夜》即将播放...");
    EXPECT_EQ(first.applicationIconBadgeNumber, 1);
    EXPECT_EQ(first.alertAction, "打开");
    EXPECT_EQ(first.soundName, svc::LocalNotification::kDefaultSoundName);
    EXPECT_EQ(first.identifier, "OMBRATV_LOCAL_NOTIFICATION_KEY");
    EXPECT_EQ(first.userInfo, (rt::Json{{"pushType", 4}, {"name", "足球之夜"}, {"channel_id", "12"}}));
    EXPECT_TRUE(first.userInfo["pushType"].is_number());
    EXPECT_EQ(scheduled[1].userInfo["channel_id"], "7");
    EXPECT_DOUBLE_EQ(scheduled[1].fireDate, kStartTime + 7200);
}

TEST_F(RemindersTest, NameFallsBackToTheSubtitleThenToAFixedText) {
    reserveWithNullNames(3, kStartTime + 100, "半决赛");
    reserveWithNullNames(4, kStartTime + 200, nullptr);

    auto scheduled = rebuild();
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].alertBody, "您预约的《半决赛》即将播放...");
    EXPECT_EQ(scheduled[0].userInfo["name"], "半决赛");
    EXPECT_EQ(scheduled[1].alertBody, "您预约的《无节目名称》即将播放...");
    EXPECT_EQ(scheduled[1].userInfo["name"], "无节目名称");
}

// Three rebuilds are started before the loop runs any answer. Expecting each name exactly once
// shows that overlapping rebuilds add no duplicates and that "old" was cleared.
TEST_F(RemindersTest, ARebuildStartsFromNothingAndOverlappingRebuildsScheduleEachOnce) {
    // Something scheduled earlier (a reminder of a reservation cancelled since) must not survive.
    svc::PushClient::shared().setLocalNotification(kStartTime + 50, "old", 1, "打开", "OMBRATV_LOCAL_NOTIFICATION_KEY",
                                                   rt::Json::object(), "default");
    reserve(12, kStartTime + 3600, "A");
    reserve(13, kStartTime + 5400, "B");

    auto& delegate = AppDelegate::instance();
    delegate.registerLocalNotifications();
    delegate.registerLocalNotifications();
    reserve(14, kStartTime + 9000, "C"); // a change between rebuilds: the newest rebuild sees it
    delegate.registerLocalNotifications();
    loop.runUntilIdle();

    auto scheduled = svc::LocalNotifications::shared().scheduled();
    std::vector<std::string> bodies;
    for (const auto& n : scheduled)
        bodies.push_back(n.userInfo["name"].get<std::string>());
    EXPECT_EQ(bodies, (std::vector<std::string>{"A", "B", "C"}));
}

// waitIdle lets each background read finish before the next step, so the first read surely misses
// B and the second surely sees it. Running the held answers newest first means that if the stale
// answer were applied, only A would be left.
TEST_F(RemindersTest, AnOlderReadArrivingLastNeverUndoesANewerOne) {
    reserve(12, kStartTime + 3600, "A");
    loop.hold(); // each rebuild's answer waits on the main queue until the test lets it through
    AppDelegate::instance().registerLocalNotifications();
    rt::GlobalQueue::instance().waitIdle(5.0); // read before the change
    reserve(13, kStartTime + 5400, "B");
    AppDelegate::instance().registerLocalNotifications();
    rt::GlobalQueue::instance().waitIdle(5.0); // read after it
    EXPECT_EQ(loop.heldCount(), 2u);
    loop.runHeld(1); // the newer read arrives first...
    loop.runHeld(0); // ...and the older one after it
    loop.release();
    loop.runUntilIdle();

    std::vector<std::string> names;
    for (const auto& n : svc::LocalNotifications::shared().scheduled())
        names.push_back(n.userInfo["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"})) << "the stale read is dropped";
}

// The first rebuild has an empty table, so the only effect it can have is removing "old". The 70
// rows start one minute apart, so the earliest kLimit rows are P0 to P63.
TEST_F(RemindersTest, EmptyTableClearsEveryReminderAndTheSchedulerStopsAt64) {
    svc::PushClient::shared().setLocalNotification(kStartTime + 50, "old", 1, "打开", "OMBRATV_LOCAL_NOTIFICATION_KEY",
                                                   rt::Json::object(), "default");
    EXPECT_TRUE(rebuild().empty());

    for (int i = 0; i < 70; ++i)
        reserve(100 + i, kStartTime + 60 * (i + 1), "P" + std::to_string(i));
    auto scheduled = rebuild();
    ASSERT_EQ(scheduled.size(), svc::LocalNotifications::kLimit);
    EXPECT_EQ(scheduled.back().userInfo["name"], "P63") << "the earliest 64 get reminders";
}

// The reminder is due at kStartTime + 30: after 29 s nothing has been delivered, and one more
// second both delivers it and removes it from the schedule.
TEST_F(RemindersTest, AReminderFiresAtTheStartWithItsPayload) {
    svc::Application::shared().reset();
    reserve(12, kStartTime + 30, "足球之夜");
    rebuild();
    loop.advance(29);
    EXPECT_TRUE(svc::LocalNotifications::shared().delivered().empty());
    loop.advance(1);
    EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty());
    ASSERT_EQ(svc::LocalNotifications::shared().delivered().size(), 1u);
    EXPECT_EQ(svc::LocalNotifications::shared().delivered()[0].userInfo["channel_id"], "12");
    svc::Application::shared().reset();
}

} // namespace
