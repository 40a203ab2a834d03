#include "DemoBackEnd.h"
#include "OmbratvProcess.h"
#include "OmbratvServerTest.h"
#include "app/AdViewController.h"
#include "core/db/DBHelper.h"
#include "platform/device/Device.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Json.h"
#include "support/ConsoleText.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The command on a data folder that an earlier run left behind, against the loopback application server.
class OmbratvStoreTest : public OmbratvServerTest {
protected:
    fs::path data() const { return dir / "data"; }
    fs::path database() const { return data() / "app" / "Documents" / DBHelper::kFileName; }

    // Started headless on the data folder; a screenshot after the given seconds when a file is named.
    std::unique_ptr<OmbratvProcess> start(const fs::path& shot = {}, double after = 0) {
        std::vector<std::string> args = {
            "--data-dir",      data().string(), "--app-server", "127.0.0.1:" + std::to_string(server.port()),
            "--stream-server", "127.0.0.1:9",   "--headless"};
        if (!shot.empty())
            args.insert(args.end(), {"--screenshot", shot.string(), "--after", std::to_string(after)});
        const std::string homeText = dir.string(), cache = (dir / "cache").string();
        return std::make_unique<OmbratvProcess>(
            args,
            std::vector<std::pair<std::string, const char*>>{{"HOME", homeText.c_str()},
                                                             {"XDG_CONFIG_HOME", homeText.c_str()},
                                                             {"XDG_CACHE_HOME", cache.c_str()},
                                                             {"XDG_DATA_HOME", nullptr}},
            dir / "console.txt");
    }

    // The guide pages were seen by the earlier run, so this one goes straight to the tabs.
    void guideSeen() {
        fs::path file = data() / "app" / "Library" / "Preferences" / "defaults.json";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << rt::dumpJson(
            rt::Json{{AdViewController::kGuideVersionKey, device::Device::bundle().version.value_or("")}});
    }

    // Runs SQL on the data folder's database as the earlier run's store left it.
    void storeEarlier(const std::string& sql) {
        fs::create_directories(database().parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

// A reservation made in an earlier run reminds during this one: the run's console says so, and the window asks.
TEST_F(OmbratvStoreTest, AReservationStoredByAnEarlierRunRemindsAtItsStart) {
    guideSeen();
    // Far enough ahead that even a slow start on a loaded machine reads the reservation before it begins.
    constexpr double kAhead = 15;
    const double startsAt = rt::SystemClock().now() + kAhead;
    storeEarlier("CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,programDesc "
                 "text,proStarttime text,imgUrl text,addType text,preType text,dateStr text);"
                 "INSERT INTO MyReserve (channelId,tvName,PgID,programName,programDesc,proStarttime,addType,preType,"
                 "dateStr) VALUES ('12','CCTV-5','77','足球之夜','','" +
                 DBHelper::textOfStartTime(startsAt) + "','1','2','2030-01-01')");

    const fs::path shot = dir / "reminded.png";
    auto command = start(shot, kAhead + 3);
    const std::string reminder = "您预约的《足球之夜》即将播放...";
    // When the reminder's line was first seen: the console is looked at every few milliseconds, so a reminder
    // that came early is seen early.
    std::optional<double> remindedBy;
    EXPECT_TRUE(command->waitFor([&] {
        if (!remindedBy && !linesWith(command->console(), reminder).empty())
            remindedBy = rt::SystemClock().now();
        return remindedBy && fs::exists(shot);
    })) << command->console();
    ASSERT_EQ(command->stop(), 0) << command->console();
    const std::string console = command->console();
    EXPECT_EQ(linesWith(console, "1 reminders scheduled of 1").size(), 1u) << console;
    EXPECT_EQ(linesWith(console, reminder).size(), 1u) << console;
    ASSERT_TRUE(remindedBy);
    EXPECT_GE(*remindedBy, std::floor(startsAt)) << "not before the programme's start";

    // Kept for a person to look at: the window after the reminder came.
    const char* out = std::getenv("OMBRA_TEST_BINARY_DIR");
    fs::path kept = fs::path(out ? out : ".") / "renders" / "app" / "ombratv_reminder.png";
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
}

// Another program holds the store while the run starts: the run says it will try again, and once the store is
// free the reservations stored by an earlier run get their reminders.
TEST_F(OmbratvStoreTest, AStoreHeldAtTheStartRemindsOnceItIsFree) {
    guideSeen();
    storeEarlier("CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,programDesc "
                 "text,proStarttime text,imgUrl text,addType text,preType text,dateStr text);"
                 "INSERT INTO MyReserve (channelId,tvName,PgID,programName,programDesc,proStarttime,addType,preType,"
                 "dateStr) VALUES ('12','CCTV-5','77','足球之夜','','" +
                 DBHelper::textOfStartTime(rt::SystemClock().now() + 3600) + "','1','2','2030-01-01')");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; UPDATE MyReserve SET tvName = 'CCTV-5'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder);

    auto command = start();
    EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), "trying again later").empty(); }))
        << command->console();
    sqlite3_close(holder);
    EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), "1 reminders scheduled of 1").empty(); },
                                 std::chrono::seconds(40)))
        << command->console();
    ASSERT_EQ(command->stop(), 0) << command->console();
    EXPECT_EQ(linesWith(command->console(), "trying again later").size(), 1u) << command->console();
}

// A data folder whose database is not one: it is set aside byte for byte, the run says so on one line, and the
// fresh database the run makes is there when it stops.
TEST_F(OmbratvStoreTest, AGarbageDatabaseIsSetAsideAndAFreshOneKept) {
    const std::string garbage(3000, '\x5a');
    fs::create_directories(database().parent_path());
    std::ofstream(database(), std::ios::binary) << garbage;

    auto command = start();
    EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), "reminders scheduled").empty(); }))
        << command->console();
    ASSERT_EQ(command->stop(), 0) << command->console();

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(database().parent_path()))
        if (entry.path().filename().string().rfind(std::string(DBHelper::kFileName) + ".unreadable-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fileBytes(aside[0]), garbage);

    auto lines = linesWith(command->console(), ".unreadable-");
    ASSERT_EQ(lines.size(), 1u) << command->console();
    EXPECT_NE(lines[0].find(database().string() + " "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(aside[0].string()), std::string::npos) << lines[0];

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &stmt, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    std::vector<std::string> tables;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(tables, (std::vector<std::string>{"MyPlayHistory", "MyReserve"}));
}

// A store an earlier program left whose schema is not this program's: the run sets the file aside with one line
// that says why, and what a person then does on the demo back end is kept in the fresh one, a channel played and
// a programme reserved. Tables with a column this program does not fill and that may not be empty would refuse
// every row; a REPLACE clause on the kind of reservation would delete the earlier reservation, and its reminder,
// when this one is written.
struct PlantedStore {
    const char* name;
    std::string sql;
    const char* why;
};

void PrintTo(const PlantedStore& store, std::ostream* out) {
    *out << store.name;
}

class OmbratvPlantedStoreTest : public OmbratvStoreTest, public ::testing::WithParamInterface<PlantedStore> {};

INSTANTIATE_TEST_SUITE_P(
    Shapes, OmbratvPlantedStoreTest,
    ::testing::Values(
        PlantedStore{"NotNullColumns",
                     "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl text,channel_tagimg "
                     "text,caretTime datetime DEFAULT NULL, device text NOT NULL);"
                     "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,programDesc text,"
                     "proStarttime text,imgUrl text,addType text,preType text,dateStr text, owner text NOT NULL)",
                     "MyPlayHistory has a column this program does not make (device)"},
        PlantedStore{"ReplaceOnTheKindOfReservation",
                     "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl text,channel_tagimg "
                     "text,caretTime datetime DEFAULT NULL);"
                     "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName text,programDesc text,"
                     "proStarttime text,imgUrl text,addType text,preType text,dateStr text, UNIQUE(preType) ON "
                     "CONFLICT REPLACE);"
                     "INSERT INTO MyReserve (channelId,tvName,PgID,programName,proStarttime,addType,preType,dateStr) "
                     "VALUES ('302','频道','9','早一个的节目','" +
                         DBHelper::textOfStartTime(rt::SystemClock().now() + 2 * 86400) + "','1','2','2030-01-01')",
                     "MyReserve has a uniqueness this program does not make (preType)"}),
    [](const ::testing::TestParamInfo<PlantedStore>& info) { return std::string(info.param.name); });

TEST_P(OmbratvPlantedStoreTest, IsSetAsideAndThePlayAndTheReservationAreKept) {
    storeEarlier(GetParam().sql);
    const std::string planted = fileBytes(database());
    const std::string home = dir.string(), cache = (dir / "cache").string();
    const std::vector<std::pair<std::string, const char*>> env = {{"HOME", home.c_str()},
                                                                  {"XDG_CONFIG_HOME", home.c_str()},
                                                                  {"XDG_CACHE_HOME", cache.c_str()},
                                                                  {"XDG_DATA_HOME", nullptr}};
    DemoBackEnd demo;
    ASSERT_TRUE(demo.start(dir / "demo.log", env)) << fileBytes(dir / "demo.log");

    // A first start: the guide swiped and entered, the upgrade offer cancelled, the home page's live channel
    // played, back, then in the programme tab the third programme (two days ahead) and its "立即预约".
    auto command = std::make_unique<OmbratvProcess>(
        std::vector<std::string>{
            "--data-dir",  data().string(), "--app-server",     demo.appServer, "--stream-server", demo.streamServer,
            "--headless",  "--pan",         "300,300,40,300@1", "--tap",        "187.5,609@2.5",   "--tap",
            "120,391@5.5", "--tap",         "187,480@7",        "--tap",        "20,35@9.5",       "--tap",
            "234,650@11",  "--tap",         "339,400@13.5",     "--tap",        "187,392@16"},
        env, dir / "console.txt");
    EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), "1 reminders scheduled of 1").empty(); },
                                 std::chrono::seconds(60)))
        << command->console();
    ASSERT_EQ(command->stop(), 0) << command->console();
    demo.stop();
    const std::string console = command->console();

    auto lines = linesWith(console, ".unreadable-");
    ASSERT_EQ(lines.size(), 1u) << console;
    EXPECT_NE(lines[0].find(std::string("(") + GetParam().why + ")"), std::string::npos) << lines[0];
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(database().parent_path()))
        if (entry.path().filename().string().rfind(std::string(DBHelper::kFileName) + ".unreadable-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fileBytes(aside[0]) == planted) << "set aside byte for byte";
    EXPECT_TRUE(linesWith(console, "statement failed").empty()) << console;
    EXPECT_TRUE(linesWith(console, "write failed").empty()) << console;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
    auto column = [&](const char* sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    };
    EXPECT_EQ(column("SELECT channel_name FROM MyPlayHistory"), std::vector<std::string>{"翁布拉综合"});
    EXPECT_EQ(column("SELECT programName FROM MyReserve"), std::vector<std::string>{"足球联赛：城市队 vs 海港队"});
    sqlite3_close(db);
}

} // namespace
