#include "core/db/DBHelper.h"
#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"
#include "support/AppTestEnvironment.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Files beside path whose names begin with path's name and the set-aside mark.
std::vector<fs::path> setAsideBeside(const fs::path& path) {
    std::vector<fs::path> found;
    const std::string prefix = path.filename().string() + ".unreadable-";
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    // In the order they were made: a later name of the same second is longer ("-10" after "-9") or greater.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::pair(a.string().size(), a.string()) < std::pair(b.string().size(), b.string());
    });
    return found;
}

// A history database with one row, then damaged in the table's page.
std::string damagedDatabase(const fs::path& scratch) {
    {
        DBHelper made(scratch);
        made.recordInsert("1", "a", "b", "c");
    }
    std::string bytes = fileBytes(scratch);
    if (bytes.size() > 4096 + 200)
        bytes.replace(4096 + 8, 192, std::string(192, '\xa5'));
    return bytes;
}

// A well-formed database whose tables another program made, as its bytes.
std::string databaseOfShape(const fs::path& scratch, const std::string& sql) {
    fs::remove(scratch);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(scratch.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return fileBytes(scratch);
}

// The three kept files: what each is, how the application writes something into it, and how a later run
// reads that back.
struct Kept {
    const char* name;
    std::function<fs::path()> path;
    std::function<void()> forget; // what a new run would not hold in memory
    std::function<bool()> write;
    std::function<bool()> readBack;
};

class UnreadableStoreTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        wasLogging = rt::logEnabled();
        rt::setLogEnabled(true);
    }
    void TearDown() override {
        rt::setLogEnabled(wasLogging);
        AppTestEnvironment::TearDown();
    }

    std::vector<Kept> kept() const {
        return {
            {"database", [] { return store::AppFolders::documentsDir() / DBHelper::kFileName; },
             [] { DBHelper::sharedDBManage().close(); },
             [] {
                 auto& db = DBHelper::sharedDBManage();
                 db.recordInsert("9", "频道九", "", "");
                 return db.bookInsert("12", "", "CCTV", "77", "1700003600.000000", "足球之夜", "", "1", "2",
                                      "2023-11-15");
             },
             [] {
                 auto& db = DBHelper::sharedDBManage();
                 return db.recordInsertwithId("9") && db.bookExist("12", "1700003600.000000");
             }},
            {"user defaults", [] { return store::UserDefaults::standard().file(); },
             [] { store::UserDefaults::standard().reload(); },
             [] { return store::UserDefaults::standard().setString("user_id", "4711"); },
             [] { return store::UserDefaults::standard().string("user_id") == "4711"; }},
            {"keychain", [] { return store::AppFolders::keychainFile(); }, [] {},
             [] { return store::Keychain::save("device", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); },
             [] { return store::Keychain::load("device") == "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"; }},
        };
    }

    bool wasLogging = true;
};

TEST_F(UnreadableStoreTest, AnUnreadableFileIsSetAsideWholeAndTheRunKeepsWhatItWrites) {
    const std::string garbage(4096, '\x5a');
    const std::string damaged = damagedDatabase(root / "scratch.db");
    const std::string history = "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl text,"
                                "channel_tagimg text,caretTime datetime DEFAULT NULL);";
    // Tables of another shape: every statement naming a missing column would fail, in every run.
    const std::string otherTables =
        databaseOfShape(root / "other.db", "CREATE TABLE MyReserve(a,b,c); CREATE TABLE MyPlayHistory(q);");
    const std::string reserveWithoutStart = databaseOfShape(
        root / "nostart.db", history + "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName "
                                       "text,programDesc text,imgUrl text,addType text,preType text,dateStr text);"
                                       "INSERT INTO MyReserve (channelId, PgID) VALUES ('12', '77');");
    const std::string reserveAView =
        databaseOfShape(root / "view.db", history + "CREATE VIEW MyReserve AS SELECT channel_id AS channelId, "
                                                    "channel_name AS tvName FROM MyPlayHistory;");
    // Tables with every column that refuse every row this program writes: each write would fail, in every run.
    const std::string reserve = "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,"
                                "programDesc text,proStarttime text,imgUrl text,addType text,preType text,dateStr "
                                "text";
    std::vector<std::string> refusing;
    for (const std::string& sql : {
             "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl text,channel_tagimg text,"
             "caretTime datetime DEFAULT NULL, device text NOT NULL);" +
                 reserve + ");",
             history + reserve + ", owner text NOT NULL);",
             history + reserve + ", CHECK (addType = 'kept elsewhere'));",
             history + reserve + ");" +
                 "CREATE TRIGGER refuse BEFORE INSERT ON MyPlayHistory BEGIN SELECT RAISE(ABORT, 'no'); END;",
             history + reserve + ");" +
                 "CREATE TRIGGER drop_it BEFORE INSERT ON MyReserve BEGIN SELECT RAISE(IGNORE); END;",
         })
        refusing.push_back(databaseOfShape(root / "refusing.db", sql));
    std::vector<std::string> databases = {garbage, damaged, otherTables, reserveWithoutStart, reserveAView};
    databases.insert(databases.end(), refusing.begin(), refusing.end());
    const std::vector<std::pair<const char*, std::vector<std::string>>> badContents = {
        {"database", databases},
        {"user defaults", {garbage, "{\"user_id\": ", "[1, 2]", std::string("\xff\xfe", 2)}},
        {"keychain", {garbage, "{broken", "{\"items\": 5}", "[]"}},
    };
    for (const auto& k : kept()) {
        std::vector<std::string> bads;
        for (const auto& [name, contents] : badContents)
            if (std::string(name) == k.name)
                bads = contents;
        ASSERT_FALSE(bads.empty()) << k.name;
        const fs::path path = k.path();
        // Every case within the same second: no set-aside name may be taken twice.
        std::vector<std::string> asideBefore;
        for (size_t i = 0; i < bads.size(); ++i) {
            SCOPED_TRACE(std::string(k.name) + ", bad content " + std::to_string(i));
            k.forget();
            writeBytes(path, bads[i]);

            ::testing::internal::CaptureStderr();
            const bool wrote = k.write();
            const std::string console = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(wrote) << console;

            auto aside = setAsideBeside(path);
            ASSERT_EQ(aside.size(), i + 1) << console;
            const fs::path added = aside.back();
            // Named by the date and time, and a number when an earlier file took that name.
            EXPECT_TRUE(
                std::regex_match(added.filename().string(),
                                 std::regex(std::regex_replace(path.filename().string(), std::regex("\\."), "\\.") +
                                            "\\.unreadable-\\d{4}-\\d{2}-\\d{2}T\\d{6}(-\\d+)?")))
                << added;
            auto lines = linesWith(console, ".unreadable-");
            ASSERT_EQ(lines.size(), 1u) << console;
            EXPECT_NE(lines[0].find(path.string() + " "), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(added.string()), std::string::npos) << lines[0];
            EXPECT_EQ(fileBytes(added), bads[i]) << "kept byte for byte";
            EXPECT_EQ(modeOf(added), 0600u);
            for (size_t j = 0; j < i; ++j)
                EXPECT_EQ(fileBytes(aside[j]), bads[j]) << "an earlier set-aside file is left alone";

            k.forget();
            EXPECT_TRUE(k.readBack()) << "what the run wrote is there for the next";
            EXPECT_EQ(modeOf(path), 0600u);
        }
    }
}

// A store whose schema is not the one this program makes is set aside whole, with one line that says what is not
// this program's, and what the run then writes is kept and read back, in this run and the next. Among them the
// shapes that lose rows with no error: a REPLACE clause deletes the earlier reservation a new one collides with,
// a trigger deletes each play after its insert, and a history without rowid keeps every play off the screen.
TEST_F(UnreadableStoreTest, AStoreOfAnotherSchemaIsSetAsideAndTheRunsRowsAreKept) {
    const std::string history = "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl text,"
                                "channel_tagimg text,caretTime datetime DEFAULT NULL);";
    const std::string reserve = "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,"
                                "programDesc text,proStarttime text,imgUrl text,addType text,preType text,dateStr "
                                "text";
    // What an earlier run left: a play, and a reservation of the same kind as the one this run makes.
    const std::string rows = "INSERT INTO MyPlayHistory (channel_id,channel_name,caretTime) VALUES ('5','频道五',1);"
                             "INSERT INTO MyReserve (channelId,tvName,proStarttime,preType,dateStr) VALUES "
                             "('302','频道','1700090000.000000','2','2023-11-16');";
    struct Case {
        const char* name;
        std::string sql;
        const char* why; // in the set-aside line
    };
    const Case cases[] = {
        {"a REPLACE clause on a column of its own", history + reserve + ", UNIQUE(preType) ON CONFLICT REPLACE);",
         "MyReserve has a uniqueness this program does not make (preType)"},
        {"a trigger that deletes each play after its insert",
         history + reserve + ");" +
             "CREATE TRIGGER forget AFTER INSERT ON MyPlayHistory BEGIN DELETE FROM MyPlayHistory WHERE rowid = "
             "new.rowid; END;",
         "a trigger this program does not make (forget on MyPlayHistory)"},
        {"a history without rowid",
         "CREATE TABLE MyPlayHistory(channel_id text PRIMARY KEY,channel_name text,channel_picurl text,"
         "channel_tagimg text,caretTime datetime DEFAULT NULL) WITHOUT ROWID;" +
             reserve + ");",
         "MyPlayHistory is a table without rowid"},
        {"a column of its own that may be empty", history + reserve + ", note text);",
         "MyReserve has a column this program does not make (note)"},
        {"a column of its own with a default", history + reserve + ", owner text NOT NULL DEFAULT 'me');",
         "MyReserve has a column this program does not make (owner)"},
        {"a column of this program's of another type",
         "CREATE TABLE MyPlayHistory(channel_id integer,channel_name text,channel_picurl text,channel_tagimg text,"
         "caretTime datetime DEFAULT NULL);" +
             reserve + ");",
         "MyPlayHistory has a column not as this program makes it (channel_id)"},
        {"a unique index of its own", history + reserve + ");" + "CREATE UNIQUE INDEX one_name ON MyReserve(tvName);",
         "an index this program does not make (one_name on MyReserve)"},
        {"this program's index on other columns",
         history + reserve + ");" + "CREATE UNIQUE INDEX MyReserve_one_per_programme ON MyReserve(channelId);",
         "MyReserve has the index MyReserve_one_per_programme not as this program makes it (channelId)"},
        {"a check that refuses one channel's rows", history + reserve + ", CHECK (channelId <> '12'));",
         "MyReserve is made with a clause this program does not use (CHECK)"},
        {"a column compared in either case", history + reserve + " COLLATE NOCASE);",
         "MyReserve is made with a clause this program does not use (COLLATE)"},
        {"a trigger that drops one channel's rows",
         history + reserve + ");" +
             "CREATE TRIGGER drop_twelve BEFORE INSERT ON MyReserve WHEN NEW.channelId = '12' BEGIN SELECT "
             "RAISE(IGNORE); END;",
         "a trigger this program does not make (drop_twelve on MyReserve)"},
        {"a trigger that keeps one channel's rows from going",
         history + reserve + ");" +
             "CREATE TRIGGER keep_twelve BEFORE DELETE ON MyReserve WHEN OLD.channelId = '12' BEGIN SELECT "
             "RAISE(IGNORE); END;",
         "a trigger this program does not make (keep_twelve on MyReserve)"},
        {"a table of its own", history + reserve + ");" + "CREATE TABLE notes(a);",
         "a table this program does not make (notes)"},
        {"a view of its own", history + reserve + ");" + "CREATE VIEW recent AS SELECT * FROM MyPlayHistory;",
         "a view this program does not make (recent)"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path path = root / ("case" + std::to_string(i)) / "store.db";
        fs::create_directories(path.parent_path());
        const std::string planted = databaseOfShape(path, c.sql + rows);

        ::testing::internal::CaptureStderr();
        std::optional<DBHelper> db(std::in_place, path);
        db->recordInsert("9", "频道九", "", "");
        const bool reserved =
            db->bookInsert("12", "", "CCTV", "77", "1700003600.000000", "足球之夜", "", "1", "2", "2023-11-15");
        const auto played = db->checkRecordDateBase();
        const auto reservations = db->chaeckBookData();
        db.reset();
        // The next run, on the same file.
        DBHelper later(path);
        const auto playedLater = later.checkRecordDateBase();
        const bool reservedLater = later.bookExist("12", "1700003600.000000");
        const std::string console = ::testing::internal::GetCapturedStderr();

        auto aside = setAsideBeside(path);
        ASSERT_EQ(aside.size(), 1u) << console;
        EXPECT_EQ(fileBytes(aside[0]), planted) << "kept byte for byte";
        auto lines = linesWith(console, ".unreadable-");
        ASSERT_EQ(lines.size(), 1u) << console;
        EXPECT_NE(lines[0].find(std::string("(") + c.why + ")"), std::string::npos) << lines[0];
        EXPECT_TRUE(linesWith(console, "failed").empty()) << console;
        EXPECT_TRUE(linesWith(console, "not kept").empty()) << console;

        EXPECT_TRUE(reserved);
        ASSERT_EQ(played.size(), 1u) << console;
        EXPECT_EQ(played[0]["channel_id"], "9");
        ASSERT_EQ(reservations.size(), 1u);
        EXPECT_EQ(reservations[0]["pg_name"], "足球之夜");
        ASSERT_EQ(playedLater.size(), 1u);
        EXPECT_EQ(playedLater[0]["channel_name"], "频道九");
        EXPECT_TRUE(reservedLater);
    }
}

// The stores this program made, in this version and the earlier ones, are its own: kept with their rows, the run
// writes into them, and the next run reads both.
TEST_F(UnreadableStoreTest, StoresThisProgramMadeAreKeptWithTheirRows) {
    const std::string history = "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl text,"
                                "channel_tagimg text,caretTime datetime DEFAULT NULL);";
    const std::string reserve = "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,"
                                "programDesc text,proStarttime text,imgUrl text,addType text,preType text,dateStr "
                                "text);";
    const std::string play = "INSERT INTO MyPlayHistory (channel_id,channel_name,caretTime) VALUES ('5','频道五',1);";
    const std::string reservation = "INSERT INTO MyReserve (channelId,tvName,proStarttime,preType,dateStr) VALUES "
                                    "('302','频道','1700090000.000000','2','2023-11-16');";
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> played; // newest first, after the run's own play of channel 9
        size_t reservations;             // with the run's own
    };
    const Case cases[] = {
        {"the first version's: an index that let a programme's duplicates in, in the rollback journal",
         history + reserve + "CREATE INDEX MyReserve_channel_start ON MyReserve(channelId, proStarttime);" + play +
             reservation + reservation,
         {"9", "5"},
         2},
        {"this version's, in the write-ahead log",
         history + reserve + "CREATE UNIQUE INDEX MyReserve_one_per_programme ON MyReserve(channelId, proStarttime);" +
             "PRAGMA journal_mode=WAL;" + play + reservation,
         {"9", "5"},
         2},
        {"reservations only: the history not made yet", reserve + reservation, {"9"}, 2},
        {"nothing made yet", "", {"9"}, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path path = root / ("case" + std::to_string(i)) / "store.db";
        fs::create_directories(path.parent_path());
        databaseOfShape(path, c.sql);

        ::testing::internal::CaptureStderr();
        std::optional<DBHelper> db(std::in_place, path);
        clock->set(clock->now() + 1);
        db->recordInsert("9", "频道九", "", "");
        const bool reserved =
            db->bookInsert("12", "", "CCTV", "77", "1700003600.000000", "足球之夜", "", "1", "2", "2023-11-15");
        db.reset();
        DBHelper later(path);
        std::vector<std::string> played;
        for (auto& row : later.checkRecordDateBase())
            played.push_back(row["channel_id"].get<std::string>());
        const size_t reservations = later.chaeckBookData().size();
        const std::string console = ::testing::internal::GetCapturedStderr();

        EXPECT_TRUE(setAsideBeside(path).empty()) << console;
        EXPECT_TRUE(linesWith(console, ".unreadable-").empty()) << console;
        EXPECT_TRUE(reserved) << console;
        EXPECT_EQ(played, c.played) << console;
        EXPECT_EQ(reservations, c.reservations) << console;
    }
}

// A file that cannot be moved out of the way is left exactly as it is: nothing is written over it.
TEST_F(UnreadableStoreTest, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
    // The set-aside name would be longer than a file name may be.
    const std::string longName(240, 'n');
    const std::string garbage(512, '\x5a');

    writeBytes(root / (longName + ".json"), garbage);
    store::UserDefaults defaults(root / (longName + ".json"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(defaults.setString("k", "v")) << "kept in memory only";
    std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(defaults.string("k"), "v");
    EXPECT_EQ(fileBytes(root / (longName + ".json")), garbage);
    EXPECT_EQ(linesWith(console, "nothing is written to it").size(), 1u) << console;

    writeBytes(root / (longName + ".db"), garbage);
    DBHelper db(root / (longName + ".db"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(db.bookInsert("12", "", "CCTV", "77", "1700003600.000000", "足球之夜", "", "1", "2", "2023-11-15"));
    console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileBytes(root / (longName + ".db")), garbage);
    EXPECT_EQ(linesWith(console, "nothing is written to it").size(), 1u) << console;
}

} // namespace
