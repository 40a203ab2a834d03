#include "core/db/DBHelper.h"
#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"
#include "support/AppTestEnvironment.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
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

    // A delete takes the programme's row; a delete that matches nothing still succeeds.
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

TEST_F(DBHelperTest, UnopenableFileGivesEmptyResultsUntilItCanBeOpened) {
    // The documents folder is a plain file, so the database cannot be made at all.
    db.close();
    fs::create_directories(store::AppFolders::appDataDir());
    std::ofstream(store::AppFolders::documentsDir()) << "not a folder";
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

    // Once the folder can be made, a later operation opens the file: the run is not without a store for good.
    fs::remove(store::AppFolders::documentsDir());
    clock->set(clock->now() + 10);
    EXPECT_TRUE(reserve(1, kStartTime + 10, "2023-11-15"));
    EXPECT_TRUE(db.bookExist("1", DBHelper::textOfStartTime(kStartTime + 10)));
}

// Another program holding the file: the store waits, gives up for that call only, and works once it is released.
TEST_F(DBHelperTest, AFileAnotherProgramHoldsIsTriedAgain) {
    ASSERT_TRUE(reserve(1, kStartTime + 60, "2023-11-15"));
    const fs::path file = store::AppFolders::documentsDir() / DBHelper::kFileName;

    // While the store is open it holds the file: another connection is turned away and the store goes on.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 100);
    EXPECT_NE(sqlite3_exec(other, "INSERT INTO MyPlayHistory (channel_id) VALUES ('7')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    play({"7", "8"});
    EXPECT_EQ(db.recordCount(), 2);

    // Another program takes the file for itself before the store's first open (as a new run's).
    db.close();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; DELETE FROM MyPlayHistory WHERE channel_id = '7'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder);
    EXPECT_FALSE(db.bookExist("1", DBHelper::textOfStartTime(kStartTime + 60))) << "busy: no answer now";
    EXPECT_FALSE(reserve(2, kStartTime + 60, "2023-11-15"));
    sqlite3_close(holder);

    clock->set(clock->now() + 10);
    EXPECT_TRUE(db.bookExist("1", DBHelper::textOfStartTime(kStartTime + 60))) << "released: the store works";
    EXPECT_TRUE(reserve(2, kStartTime + 60, "2023-11-15"));
    EXPECT_EQ(historyIds(), std::vector<std::string>{"8"});
    EXPECT_EQ(db.chaeckBookData().size(), 2u);
}

// A play the store cannot take now is never lost without a word: it waits, and a try off the main loop writes it
// once another program lets the file go; when the file stays closed, or the run ends first, one line says which
// plays were not kept.
TEST_F(DBHelperTest, APlayTheStoreCannotTakeNowIsWrittenLaterOrSaidToBeDropped) {
    const fs::path file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    struct Case {
        const char* name;
        bool held;                  // by another program, else the folder cannot be made
        std::function<void()> then; // after the plays
        std::vector<std::string> played;
        const char* line; // the one line about the plays
    };
    sqlite3* holder = nullptr;
    const Case cases[] = {
        {"another program lets the file go",
         true,
         [&] {
             sqlite3_close(holder);
             holder = nullptr;
             loop.advance(DBHelper::kReopenAfter + 2);
             EXPECT_TRUE(db.isOpen()) << "opened by the try, before any other operation";
         },
         {"8", "9", "7"},
         "the plays of channels 9, 8 waited for the database and are kept"},
        {"the file stays closed",
         false,
         [&] {
             loop.advance(DBHelper::kPlaysWaitAtMost + DBHelper::kReopenAfter + 2);
             EXPECT_FALSE(db.isOpen());
         },
         {"7"},
         "the plays of channels 9, 8 were not kept: the database could not be opened within 120 seconds"},
        {"the run ends first",
         false,
         [&] { db.close(); },
         {"7"},
         "the plays of channels 9, 8 were not kept: the store closed before the database could be opened"},
    };
    const bool wasLogging = rt::logEnabled();
    rt::setLogEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.close();
        fs::remove_all(file.parent_path());
        play({"7"});
        db.close();
        if (c.held) {
            ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder,
                                   "PRAGMA locking_mode=EXCLUSIVE; UPDATE MyPlayHistory SET channel_tagimg = ''",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(holder);
        } else {
            fs::rename(file.parent_path(), root / "kept");
            std::ofstream(file.parent_path()) << "not a folder";
        }

        ::testing::internal::CaptureStderr();
        play({"9", "8"}); // the second within the wait after the first's failed open
        c.then();
        const std::string console = ::testing::internal::GetCapturedStderr();
        if (!c.held) {
            fs::remove(file.parent_path());
            fs::rename(root / "kept", file.parent_path());
        }
        clock->set(clock->now() + DBHelper::kReopenAfter + 1);
        EXPECT_EQ(historyIds(), c.played) << console;
        EXPECT_EQ(linesWith(console, "the plays of").size(), 1u) << console;
        EXPECT_EQ(linesWith(console, c.line).size(), 1u) << console;
        EXPECT_EQ(linesWith(console, "cannot open the database").size(), 1u) << "said once, not at every try";
    }
    rt::setLogEnabled(wasLogging);
}

TEST_F(DBHelperTest, OneRowPerProgrammeTheNewestOfEarlierDuplicatesStays) {
    // A file as earlier runs left it: the same table, its old index, and a programme reserved three times.
    db.close();
    const fs::path file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    fs::create_directories(file.parent_path());
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &old), SQLITE_OK);
    const char* setup =
        "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,programDesc text,"
        "proStarttime text,imgUrl text,addType text,preType text,dateStr text);"
        "CREATE INDEX MyReserve_channel_start ON MyReserve(channelId, proStarttime);"
        "INSERT INTO MyReserve (channelId,proStarttime,programName,dateStr) VALUES "
        "('12','1700003600.000000','旧','2023-11-15'),('12','1700007200.000000','另一个','2023-11-15'),"
        "('12','1700003600.000000','较新','2023-11-15'),('5','1700005000.000000','别的频道','2023-11-15'),"
        "('12','1700003600.000000','最新','2023-11-15'),(NULL,NULL,'无键一',NULL),(NULL,NULL,'无键二',NULL)";
    ASSERT_EQ(sqlite3_exec(old, setup, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(old);
    sqlite3_close(old);

    std::multiset<std::string> names;
    for (auto& row : db.chaeckBookData())
        names.insert(row.value("pg_name", ""));
    EXPECT_EQ(names, (std::multiset<std::string>{"无键一", "无键二", "最新", "别的频道", "另一个"}))
        << "rows without the two texts are no programme's: they stay";

    // Reserving it again writes nothing, and says the reservation is there.
    EXPECT_TRUE(db.bookInsert("12", "", "CCTV", "77", "1700003600.000000", "再来一次", "", "1", "2", "2023-11-15"));
    auto rows = db.checkDateBooks("2023-11-15");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["pg_name"], "最新");
    EXPECT_EQ(rows[0].count("pg_id"), 0u) << "the stored row is left as it was";

    // The rule holds in the file itself, for any program that writes to it.
    db.close();
    ASSERT_EQ(sqlite3_open(file.c_str(), &old), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(old, "INSERT INTO MyReserve (channelId,proStarttime) VALUES ('12','1700003600.000000')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);
    EXPECT_TRUE(db.bookDeleteWithId("12", "1700003600.000000"));
    EXPECT_FALSE(db.bookExist("12", "1700003600.000000"));
    EXPECT_TRUE(db.bookExist("12", "1700007200.000000"));
}

// SQLite reads table and column names in either case: a file whose names differ from ours only in case is the
// same store, kept with its rows, and the statements work on it.
TEST_F(DBHelperTest, NamesThatDifferOnlyInCaseAreTheSameStore) {
    const fs::path file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"upper-case columns",
         "CREATE TABLE MyReserve(CHANNELID text,TVNAME text,PGID text,PROGRAMNAME text,PROGRAMDESC text,"
         "PROSTARTTIME text,IMGURL text,ADDTYPE text,PRETYPE text,DATESTR text);"
         "CREATE TABLE MyPlayHistory(CHANNEL_ID text,Channel_Name text,channel_picurl text,channel_tagimg text,"
         "CARETTIME datetime)"},
        {"lower-case tables",
         "CREATE TABLE myreserve(channelid text,tvname text,pgid text,programname text,programdesc text,"
         "prostarttime text,imgurl text,addtype text,pretype text,datestr text);"
         "CREATE TABLE myplayhistory(channel_id text,channel_name text,channel_picurl text,channel_tagimg text,"
         "carettime datetime)"},
    };
    for (const auto& [what, shape] : cases) {
        SCOPED_TRACE(what);
        db.close();
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        const std::string sql = shape + ";INSERT INTO MyReserve (channelId,proStarttime,programName,dateStr) VALUES "
                                        "('12','1700003600.000000','足球之夜','2023-11-15');"
                                        "INSERT INTO MyPlayHistory (channel_id,channel_name) VALUES ('9','频道九')";
        ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);

        auto rows = db.chaeckBookData();
        ASSERT_EQ(rows.size(), 1u) << "the reservation is kept";
        EXPECT_EQ(rows[0].value("pg_name", ""), "足球之夜");
        EXPECT_TRUE(db.bookExist("12", "1700003600.000000"));
        EXPECT_EQ(historyIds(), std::vector<std::string>{"9"});
        EXPECT_TRUE(reserve(5, 1700005000, "2023-11-15"));
        EXPECT_EQ(db.checkDateBooks("2023-11-15").size(), 2u);
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".unreadable-"), std::string::npos)
                << "set aside: " << entry.path();
    }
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
