#include "DemoBackEnd.h"
#include "OmbratvProcess.h"
#include "OmbratvServerTest.h"
#include "core/db/DBHelper.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kStarted = "AppLauncher::run: started; data folder ";

// Whether the process has blocked SIGINT and SIGTERM, the first thing its run does: from then on a stop signal
// is the run's to handle, never the system's default.
bool stopSignalsBlocked(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0)
            continue;
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long stops = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        return (mask & stops) == stops;
    }
    return false;
}

// How the ombratv command lives and ends: one copy per data folder, stopped by a signal at any moment, and its
// folders where the settings say, whatever folder it is started from.
class OmbratvRunTest : public OmbratvServerTest {
protected:
    void SetUp() override {
        OmbratvServerTest::SetUp();
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    // The test's home folders, no display; with a window, SDL's offscreen video and disk audio drivers stand in
    // for the desktop. The values point into the fixture.
    std::vector<std::pair<std::string, const char*>> env(bool window = false) {
        values = {(dir).string(),           (dir / "config").string(), (dir / "share").string(),
                  (dir / "cache").string(), (dir / "run").string(),    (dir / "speakers.raw").string()};
        std::vector<std::pair<std::string, const char*>> out = {{"HOME", values[0].c_str()},
                                                                {"XDG_CONFIG_HOME", values[1].c_str()},
                                                                {"XDG_DATA_HOME", values[2].c_str()},
                                                                {"XDG_CACHE_HOME", values[3].c_str()},
                                                                {"XDG_RUNTIME_DIR", values[4].c_str()},
                                                                {"DISPLAY", nullptr},
                                                                {"WAYLAND_DISPLAY", nullptr},
                                                                {"PULSE_SERVER", nullptr}};
        if (window)
            out.insert(out.end(), {{"SDL_VIDEODRIVER", "offscreen"},
                                   {"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", values[5].c_str()},
                                   {"SDL_VIDEO_EGL_DRIVER", "none"},
                                   {"SDL_VIDEO_GL_DRIVER", "none"}});
        else
            out.insert(out.end(), {{"SDL_VIDEODRIVER", nullptr}, {"SDL_AUDIODRIVER", nullptr}});
        return out;
    }

    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> out = {"--app-server", "127.0.0.1:" + std::to_string(server.port()), "--stream-server",
                                        "127.0.0.1:9"};
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

    static bool said(const OmbratvProcess& command, const std::string& text) {
        return command.console().find(text) != std::string::npos;
    }

    std::vector<std::string> values;
};

TEST_F(OmbratvRunTest, ASecondCopyOnTheSameDataFolderIsRefusedWhileTheFirstLives) {
    const fs::path data = dir / "data";
    const auto headless = args({"--headless", "--data-dir", data.string()});
    auto first = std::make_unique<OmbratvProcess>(headless, env(), dir / "first.txt");
    ASSERT_TRUE(first->waitFor([&] { return said(*first, kStarted) && server.requestCount("post_user_client") > 0; }))
        << first->console();

    // A copy with a window of its own is refused all the same, before it starts anything.
    auto window = args({"--window", "--data-dir", data.string()});
    OmbratvProcess second(window, env(true), dir / "second.txt");
    EXPECT_EQ(second.waitForExit(30s), 2) << second.console();
    EXPECT_EQ(second.console(), "ombratv: another ombratv is using the data folder " + data.string() + "\n");
    EXPECT_EQ(server.requestCount("post_user_client"), 1u) << "the refused copy asked the server for nothing";
    EXPECT_FALSE(fs::exists(dir / "speakers.raw")) << "the refused copy opened no sound";

    // The lock goes with the process, however it ends.
    first->stop(SIGKILL);
    first.reset();
    OmbratvProcess third(headless, env(), dir / "third.txt");
    EXPECT_TRUE(third.waitFor([&] { return said(third, kStarted); })) << third.console();
    EXPECT_EQ(third.stop(), 0) << third.console();
}

TEST_F(OmbratvRunTest, AStopSignalAtAnyMomentOfTheStartEndsTheRunCleanly) {
    // A reply that never comes keeps a request in flight: the stop does not wait for it.
    server.hold("post_user_client");
    struct Case {
        int sig;
        int afterMs;              // after the signals were blocked, the run's first step
        bool afterTheFirstScreen; // or once the first screen has been drawn
    };
    const std::vector<Case> moments = {
        {SIGTERM, 0, false},   {SIGINT, 5, false},   {SIGTERM, 20, false},  {SIGINT, 50, false},
        {SIGTERM, 100, false}, {SIGINT, 200, false}, {SIGTERM, 350, false}, {SIGINT, 500, false},
        {SIGTERM, 800, false}, {SIGTERM, 0, true},   {SIGINT, 0, true},
    };
    int n = 0;
    for (bool window : {false, true}) {
        for (const auto& m : moments) {
            const std::string label =
                std::string(window ? "window" : "headless") + ", " + (m.sig == SIGINT ? "SIGINT" : "SIGTERM") + " " +
                (m.afterTheFirstScreen ? "after the first screen" : "at " + std::to_string(m.afterMs) + " ms");
            SCOPED_TRACE(label);
            const fs::path shot = dir / ("first-screen" + std::to_string(n) + ".png");
            const fs::path data = dir / ("data" + std::to_string(n++));
            OmbratvProcess command(args({window ? "--window" : "--headless", "--data-dir", data.string(),
                                         "--screenshot", shot.string(), "--after", "0.2"}),
                                   env(window), dir / ("console" + std::to_string(n) + ".txt"));
            ASSERT_TRUE(command.started());
            if (m.afterTheFirstScreen) {
                ASSERT_TRUE(command.waitFor([&] { return fs::exists(shot); })) << command.console();
            } else {
                ASSERT_TRUE(command.waitFor([&] { return stopSignalsBlocked(command.pid()); }, 30s))
                    << command.console();
                std::this_thread::sleep_for(std::chrono::milliseconds(m.afterMs));
            }
            ::kill(command.pid(), m.sig);
            // Far above the second a stop takes, even for a sanitized build on a loaded machine; only a run that
            // ignores the signal comes near it.
            EXPECT_EQ(command.waitForExit(30s), 0) << "(-1: still running, -2: ended by a signal)\n"
                                                   << command.console();
            // A start that a loaded machine makes slower than the main loop's grace is ended by the watchdog, on a
            // line of its own; either way the run says once that it stopped.
            const std::string console = command.console();
            EXPECT_EQ(linesWith(console, "AppLauncher::run: stopped").size() +
                          linesWith(console, "watchdog: stopped without finishing").size(),
                      1u)
                << console;
        }
    }
}

// A scripted touch that lands while work off the main thread runs on (a worker held, as a long layout holds one)
// runs the loop within itself until that work ends: the stop still ends the run at once, and cleanly.
TEST_F(OmbratvRunTest, AStopAfterAScriptedTouchDuringLongWorkOffTheMainThreadEndsTheRunCleanly) {
    const fs::path held = dir / "hold-a-worker";
    std::ofstream(held) << "now";
    struct Case {
        std::vector<std::string> touch;
        int sig;
    };
    const Case cases[] = {
        {{"--tap", "187,300@0.5"}, SIGTERM},
        {{"--pan", "300,300,40,300@0.5"}, SIGINT},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.touch[0]);
        ++n;
        // The held worker keeps the screen from coming to rest, so the touch runs once its longest wait is over,
        // saying so: then it lands.
        auto options = args({"--headless", "--data-dir", (dir / ("data" + std::to_string(n))).string()});
        options.insert(options.end(), c.touch.begin(), c.touch.end());
        auto environment = env();
        environment.emplace_back("OMBRA_TEST_HOLD_WORKER", held.c_str());
        OmbratvProcess command(options, environment, dir / ("touch" + std::to_string(n) + ".txt"));
        ASSERT_TRUE(command.waitFor(
            [&] { return said(command, "is held, as the test asked") && said(command, "so it runs now"); }, 150s))
            << command.console();
        ::kill(command.pid(), c.sig);
        EXPECT_EQ(command.waitForExit(30s), 0) << "(-1: still running, -2: ended by a signal)\n" << command.console();
        const std::string console = command.console();
        EXPECT_EQ(linesWith(console, "AppLauncher::run: stopped, leaving the work still under way").size(), 1u)
            << console;
        EXPECT_TRUE(linesWith(console, "without finishing").empty()) << console;
    }
}

// A task holds the main loop for good after a person has played a channel and reserved a programme on the demo
// back end: a stop signal still ends the run within a few seconds, with exit status 0 and one line saying it did
// not finish, and the store keeps the play and the reservation.
TEST_F(OmbratvRunTest, AStopWhileTheMainLoopIsHeldEndsTheRunWithOneLineAndTheStoreKeepsWhatWasCommitted) {
    auto environment = env();
    DemoBackEnd demo;
    ASSERT_TRUE(demo.start(dir / "demo.log", environment)) << fileBytes(dir / "demo.log");
    const fs::path data = dir / "data";
    const fs::path hold = dir / "hold-the-main-loop";
    environment.emplace_back("OMBRA_TEST_HOLD_MAIN_LOOP", hold.c_str());
    // The guide swiped and entered, the upgrade offer cancelled, the home page's live channel played, back, then in
    // the programme tab the third programme (two days ahead) and its "立即预约".
    OmbratvProcess command(
        {"--data-dir",  data.string(), "--app-server",     demo.appServer, "--stream-server", demo.streamServer,
         "--headless",  "--pan",       "300,300,40,300@1", "--tap",        "187.5,609@2.5",   "--tap",
         "120,391@5.5", "--tap",       "187,480@7",        "--tap",        "20,35@9.5",       "--tap",
         "234,650@11",  "--tap",       "339,400@13.5",     "--tap",        "187,392@16"},
        environment, dir / "console.txt");
    ASSERT_TRUE(command.waitFor([&] { return said(command, "1 reminders scheduled of 1"); })) << command.console();
    std::ofstream(hold) << "now";
    ASSERT_TRUE(command.waitFor([&] { return said(command, "the main loop is held, as the test asked"); }))
        << command.console();

    ::kill(command.pid(), SIGINT);
    // Far above the few seconds the stop is given; only a run that ignores the signal comes near it.
    EXPECT_EQ(command.waitForExit(30s), 0) << "(-1: still running, -2: ended by a signal)\n" << command.console();
    demo.stop();
    const std::string console = command.console();
    EXPECT_EQ(linesWith(console, "stopped without finishing").size(), 1u) << console;
    EXPECT_EQ(linesWith(console, "watchdog: stopped without finishing: the main loop was still busy").size(), 1u)
        << console;
    EXPECT_TRUE(linesWith(console, "AppLauncher::run: stopped").empty()) << console;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "app" / "Documents" / DBHelper::kFileName).c_str(), &db), SQLITE_OK);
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

TEST_F(OmbratvRunTest, FoldersAreTheSettingsFilesOrTheWorkingFoldersAndTheStartLineShowsThemWhole) {
    const fs::path conf = dir / "config" / "ombratv" / "ombratv.conf";
    fs::create_directories(conf.parent_path());
    std::ofstream(conf) << "data-dir = tvdata\ncache-dir = ~/tvcache\n";
    const fs::path work = dir / "work";
    fs::create_directories(work);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        fs::path data, cache;
        bool workingFolderStaysEmpty;
    };
    const Case cases[] = {
        {"from the settings file", {}, dir / "config" / "ombratv" / "tvdata", dir / "tvcache", true},
        {"from the command line",
         {"--data-dir", "here/../tvdata", "--cache-dir", "c"},
         work / "tvdata",
         work / "c",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = c.options;
        options.push_back("--headless");
        OmbratvProcess command(args(options), env(), dir / (std::string(c.what) + ".txt"), work);
        ASSERT_TRUE(command.waitFor([&] { return said(command, kStarted); })) << command.console();
        EXPECT_EQ(command.stop(), 0) << command.console();
        EXPECT_TRUE(said(command, kStarted + c.data.string() + "\n")) << command.console();
        EXPECT_TRUE(fs::exists(c.data / "keychain"));
        EXPECT_TRUE(fs::is_directory(c.cache));
        if (c.workingFolderStaysEmpty) {
            EXPECT_TRUE(fs::is_empty(work)) << "something was made in the working folder";
        }
    }
}

} // namespace
