#include "core/db/DBHelper.h"
#include "platform/store/AppFolders.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DBHelperTest : public AppTestEnvironment {
protected:
    DBHelper& db = DBHelper::sharedDBManage();

    // Inserts channels with the clock one second apart, so each row is newer than the last.
    void play(const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            clock->set(clock->now() + 1);
            db.recordInsert(id, "频道" + id, "http://p/" + id, "http://t/" + id);
        }
    }
    std::vector<std::string> historyIds() {
        std::vector<std::string> ids;
        for (auto& row : db.checkRecordDateBase())
            ids.push_back(row["channel_id"].get<std::string>());
        return ids;
    }
    static std::vector<std::string> range(int from, int to) {
        std::vector<std::string> ids;
        for (int i = from; i <= to; ++i)
            ids.push_back(std::to_string(i));
        return ids;
    }
    bool reserve(int64_t channel, double start, const std::string& day, const std::string& name = "节目") {
        return db.bookInsert(DBHelper::textOfChannelId(channel), "http://img", "CCTV", "77",
                             DBHelper::textOfStartTime(start), name, "副标题", "1", "2", day);
    }
};

TEST_F(DBHelperTest, HistoryRowsKeepTheirColumnsAndPersistInTheDocumentsFile) {
    play({"5"});
    auto rows = db.checkRecordDateBase();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (rt::Json{{"channel_id", "5"},
                                 {"channel_name", "频道5"},
                                 {"channel_picurl", "http://p/5"},
                                 {"channel_tagimg", "http://t/5"}}));
    EXPECT_TRUE(db.recordInsertwithId("5"));
    EXPECT_FALSE(db.recordInsertwithId("6"));
    EXPECT_TRUE(fs::exists(store::AppFolders::documentsDir() / "ombratv_1.2.0.db"));
    db.close();
    EXPECT_EQ(db.recordCount(), 1) << "the row survives reopening the file";
    db.recordDeleteWithId("5");
    EXPECT_EQ(db.recordCount(), 0);
}

TEST_F(DBHelperTest, HistoryTrimKeepsThirtyAndMovesARepeatToTheTop) {
    struct Case {
        const char* name;
        int before;          // channels 1..before already played, oldest first
        std::string channel; // played next
        std::optional<std::string> gone;
    };
    const Case cases[] = {
        {"29 rows and a new channel: nothing goes", 29, "100", std::nullopt},
        {"30 rows and a new channel: the oldest goes", 30, "100", "1"},
        {"30 rows and a listed channel: only its old row goes", 30, "17", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db.clearRecordDateBase());
        play(range(1, c.before));
        play({c.channel});
        std::set<std::string> expected;
        for (auto& id : range(1, c.before))
            expected.insert(id);
        expected.insert(c.channel);
        if (c.gone)
            expected.erase(*c.gone);
        auto ids = historyIds();
        EXPECT_EQ(db.recordCount(), int64_t(ids.size()));
        EXPECT_EQ(ids.size(), expected.size()) << "one row per channel";
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), expected);
        EXPECT_EQ(ids.front(), c.channel) << "the channel just played is newest";
    }
}

TEST_F(DBHelperTest, PlayingAgainMovesToTopWithoutDuplicates) {
    play({"A", "B", "A"});
    EXPECT_EQ(historyIds(), (std::vector<std::string>{"A", "B"}));
    // Many more than thirty plays never grow past thirty rows.
    play(range(1, 45));
    EXPECT_EQ(db.recordCount(), 30);
    EXPECT_EQ(historyIds().front(), "45");
    EXPECT_EQ(historyIds().back(), "16");
}

TEST_F(DBHelperTest, ReservationsAreFoundByTheChannelAndStartTexts) {
    EXPECT_EQ(DBHelper::textOfChannelId(12), "12");
    EXPECT_EQ(DBHelper::textOfStartTime(1468000000), "1468000000.000000");
    EXPECT_EQ(DBHelper::textOfStartTime(1468000000.5), "1468000000.500000");

    ASSERT_TRUE(db.bookInsert("12", "", "CCTV", "1", "1468000000.000001", "n", "", "1", "1", "2016-07-09"));
    EXPECT_FALSE(db.bookExist("12", "1468000000.000000")) << "texts compare exactly";
    EXPECT_FALSE(db.bookExist("12", "1468000000"));
    EXPECT_TRUE(db.bookExist("12", "1468000000.000001"));
    EXPECT_FALSE(db.bookExist("13", "1468000000.000001"));

    // The same reservation twice: one delete takes both; a delete that matches nothing still succeeds.
    ASSERT_TRUE(reserve(12, 1468000000, "2016-07-09"));
    ASSERT_TRUE(reserve(12, 1468000000, "2016-07-09"));
    EXPECT_TRUE(db.bookExist("12", DBHelper::textOfStartTime(1468000000)));
    EXPECT_TRUE(db.bookDeleteWithId("12", "1468000000.000000"));
    EXPECT_FALSE(db.bookExist("12", "1468000000.000000"));
    EXPECT_TRUE(db.bookExist("12", "1468000000.000001"));
    EXPECT_TRUE(db.bookDeleteWithId("99", "1.000000"));
}

TEST_F(DBHelperTest, ReservationRowsComeBackUnderTheProgrammeKeys) {
    const double t = kStartTime + 3600;
    ASSERT_TRUE(db.bookInsert("8", "{\"a_name\":\"甲\"}", "体育", "55", DBHelper::textOfStartTime(t), "决赛", "直播",
                              "2", "1", "2023-11-15"));
    auto all = db.chaeckBookData();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], (rt::Json{{"channel_id", "8"},
                                {"pg_picurl", "{\"a_name\":\"甲\"}"},
                                {"pg_playtime", DBHelper::textOfStartTime(t)},
                                {"pg_name", "决赛"},
                                {"pg_subtitle", "直播"},
                                {"pg_addtype", "2"},
                                {"channel_name", "体育"},
                                {"pg_id", "55"}}));
    auto ofDay = db.checkDateBooks("2023-11-15");
    ASSERT_EQ(ofDay.size(), 1u);
    EXPECT_EQ(ofDay[0]["pre_type"], "1");
    EXPECT_TRUE(db.checkDateBooks("2023-11-16").empty());
}

TEST_F(DBHelperTest, DayGroupsExpireStartedReservationsAndListLatestDayFirst) {
    const double now = kStartTime;
    reserve(1, now - 86400, "2023-11-13");
    reserve(2, now - 0.5, "2023-11-15");       // started half a second ago, in an earlier whole second
    reserve(3, now, "2023-11-15", "此刻开始"); // starts this very second: not yet gone
    reserve(4, now + 7200, "2023-11-15", "晚");
    reserve(5, now + 3600, "2023-11-15", "早");
    reserve(6, now + 86400 * 2, "2023-11-17");
    EXPECT_EQ(db.chaeckBookDateGroupData(), (std::vector<std::string>{"2023-11-17", "2023-11-15"}));
    EXPECT_FALSE(db.bookExist("1", DBHelper::textOfStartTime(now - 86400)));
    EXPECT_FALSE(db.bookExist("2", DBHelper::textOfStartTime(now - 0.5)));

    auto day = db.checkDateBooks("2023-11-15");
    ASSERT_EQ(day.size(), 3u);
    EXPECT_EQ(day[0]["pg_name"], "此刻开始");
    EXPECT_EQ(day[1]["pg_name"], "早");
    EXPECT_EQ(day[2]["pg_name"], "晚");

    clock->set(now + 86400 * 3);
    EXPECT_TRUE(db.chaeckBookDateGroupData().empty()) << "everything has started";
    EXPECT_TRUE(db.chaeckBookData().empty());
}

TEST_F(DBHelperTest, ExpiryGoesByTheApplicationClockInSeconds) {
    // Long past on the wall clock of whoever runs this, but ahead on the application's clock.
    clock->set(1000000000.0);
    reserve(7, 1200000000.0, "2008-01-10");
    EXPECT_EQ(db.chaeckBookDateGroupData(), std::vector<std::string>{"2008-01-10"});
    clock->set(1200000000.0 + 1);
    db.delegateExpiredBook();
    EXPECT_TRUE(db.chaeckBookData().empty());
}

TEST_F(DBHelperTest, EightThreadsMixingWritesAndReadsStayConsistent) {
    constexpr int kThreads = 8, kEach = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string id = std::to_string(t * 1000 + i);
                if (!db.bookInsert(id, "", "tv", id, DBHelper::textOfStartTime(kStartTime + 100 + i), "n", "", "1", "1",
                                   "2023-11-15"))
                    ++failures;
                if (!db.bookExist(id, DBHelper::textOfStartTime(kStartTime + 100 + i)))
                    ++failures;
                db.recordInsert(std::to_string(t), "c", "p", "g");
                if (db.recordCount() > 30 || db.checkRecordDateBase().size() > 30)
                    ++failures;
                (void)db.checkDateBooks("2023-11-15");
                (void)db.chaeckBookDateGroupData();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(db.chaeckBookData().size(), size_t(kThreads * kEach));
    EXPECT_EQ(db.recordCount(), kThreads) << "each thread's channel once";
    EXPECT_EQ(db.chaeckBookDateGroupData(), std::vector<std::string>{"2023-11-15"});
}

TEST_F(DBHelperTest, UnopenableOrForeignFileGivesEmptyResults) {
    // The documents folder is a plain file, so the database cannot be made at all.
    db.close();
    fs::create_directories(store::AppFolders::appDataDir());
    std::ofstream(store::AppFolders::documentsDir()) << "not a folder";
    auto expectEmpty = [&] {
        db.recordInsert("1", "a", "b", "c");
        EXPECT_EQ(db.recordCount(), 0);
        EXPECT_FALSE(db.recordInsertwithId("1"));
        EXPECT_TRUE(db.checkRecordDateBase().empty());
        EXPECT_FALSE(db.clearRecordDateBase());
        EXPECT_FALSE(reserve(1, kStartTime + 10, "2023-11-15"));
        EXPECT_FALSE(db.bookExist("1", DBHelper::textOfStartTime(kStartTime + 10)));
        EXPECT_FALSE(db.bookDeleteWithId("1", "1"));
        db.delegateExpiredBook();
        EXPECT_TRUE(db.chaeckBookDateGroupData().empty());
        EXPECT_TRUE(db.checkDateBooks("2023-11-15").empty());
        EXPECT_TRUE(db.chaeckBookData().empty());
    };
    expectEmpty();

    // A file that is not a database at all.
    DBHelper foreign(root / "foreign.db");
    {
        std::ofstream out(root / "foreign.db", std::ios::binary);
        out << std::string(4096, '\x5a');
    }
    foreign.recordInsert("1", "a", "b", "c");
    EXPECT_EQ(foreign.recordCount(), 0);
    EXPECT_TRUE(foreign.chaeckBookData().empty());
    EXPECT_FALSE(foreign.bookInsert("1", "", "", "", "1", "", "", "", "", ""));
}

TEST_F(DBHelperTest, TextsAreBoundNotSpliced) {
    const std::string nasty = "1'); DROP TABLE MyReserve; --";
    ASSERT_TRUE(db.bookInsert(nasty, "", "tv", "1", "2000000000.000000", "n", "", "1", "1", "d'ay"));
    EXPECT_TRUE(db.bookExist(nasty, "2000000000.000000"));
    EXPECT_EQ(db.checkDateBooks("d'ay").size(), 1u);
    play({nasty});
    EXPECT_TRUE(db.recordInsertwithId(nasty));
}

} // namespace
