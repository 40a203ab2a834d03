#include "OmbratvProcess.h"
#include "OmbratvServerTest.h"
#include "app/AdViewController.h"
#include "platform/device/Device.h"
#include "platform/rt/Json.h"
#include "platform/svc/DesktopOpener.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// An address with everything a shell would act on: it must reach the opener as one argument, byte for byte.
const std::string kDownload = "https://download.example/ombratv.deb?a=1&b=$(touch${IFS}pwned);c=`touch pwned`|x'y\"z";

// The command on a desktop whose opener is a stand-in: a script named xdg-open, first on PATH, that writes down
// each argument it is given and ends with the status the test chose.
class OmbratvOpenerTest : public OmbratvServerTest {
protected:
    void SetUp() override {
        OmbratvServerTest::SetUp();
        fs::create_directories(bin());
        fs::create_directories(dir / "work");
        // With the status "stay" it stays, as an opener in front of the browser it started does, until the test
        // lets it go; it gives up after 30 s, so none outlives a test that failed to let it go.
        std::ofstream(bin() / "xdg-open")
            << "#!/bin/sh\n"
            << "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" << opened().string() << "'; done\n"
            << "s=$(cat '" << (bin() / "status").string() << "')\n"
            << "if [ \"$s\" = stay ]; then echo $$ > '" << (dir / "opener.pid").string() << "'\n"
            << "  n=0; while [ ! -e '" << (dir / "go").string()
            << "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; exit 0; fi\n"
            << "exit $s\n";
        ::chmod((bin() / "xdg-open").c_str(), 0755);
        setStatus(0);
        // The guide pages were seen by an earlier run, so the tabs and their upgrade offer come at once.
        fs::path defaults = dir / "data" / "app" / "Library" / "Preferences" / "defaults.json";
        fs::create_directories(defaults.parent_path());
        std::ofstream(defaults) << rt::dumpJson(
            rt::Json{{AdViewController::kGuideVersionKey, device::Device::bundle().version.value_or("")}});
        server.setReply("post_upgrade", {{"code", 0},
                                         {"data",
                                          {{"target_version", "99.0"},
                                           {"min_version", "1.0"},
                                           {"notice", "新版本"},
                                           {"download_url", kDownload}}}});
    }

    fs::path bin() const { return dir / "bin"; }
    fs::path opened() const { return dir / "opened.txt"; }
    void setStatus(int status) { std::ofstream(bin() / "status", std::ios::trunc) << status << "\n"; }
    void setStaying() { std::ofstream(bin() / "status", std::ios::trunc) << "stay\n"; }

    // A staying opener is let go, and its folder is removed only once it has seen that and ended.
    void TearDown() override {
        std::ofstream(dir / "go") << "";
        const pid_t opener = pid_t(std::atoi(fileBytes(dir / "opener.pid").c_str()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (opener > 0 && fs::exists("/proc/" + std::to_string(opener)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        OmbratvServerTest::TearDown();
    }

    // Started in a window (SDL's offscreen video) or headless, with PATH as given; the taps are the person's.
    std::unique_ptr<OmbratvProcess> start(bool window, const std::string& path, std::vector<std::string> taps,
                                          const fs::path& shot = {}, double after = 0) {
        std::vector<std::string> args = {"--data-dir",
                                         (dir / "data").string(),
                                         "--app-server",
                                         "127.0.0.1:" + std::to_string(server.port()),
                                         "--stream-server",
                                         "127.0.0.1:9",
                                         window ? "--window" : "--headless"};
        for (const auto& t : taps)
            args.insert(args.end(), {"--tap", t});
        if (!shot.empty())
            args.insert(args.end(), {"--screenshot", shot.string(), "--after", std::to_string(after)});
        env = {{"HOME", dir.string()},
               {"XDG_CONFIG_HOME", (dir / "config").string()},
               {"XDG_CACHE_HOME", (dir / "cache").string()},
               {"XDG_RUNTIME_DIR", (dir / "run").string()},
               {"PATH", path},
               {"SDL_VIDEODRIVER", "offscreen"},
               {"SDL_AUDIODRIVER", "ombratv-no-such-driver"},
               {"SDL_VIDEO_EGL_DRIVER", "none"},
               {"SDL_VIDEO_GL_DRIVER", "none"}};
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::vector<std::pair<std::string, const char*>> vars = {
            {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_DATA_HOME", nullptr}};
        for (const auto& [name, value] : env)
            vars.emplace_back(name, value.c_str());
        return std::make_unique<OmbratvProcess>(args, vars, dir / "console.txt", dir / "work");
    }

    std::string pathWithStandIn() const {
        const char* path = std::getenv("PATH");
        return bin().string() + ":" + (path ? path : "/usr/bin:/bin");
    }

    std::vector<std::pair<std::string, std::string>> env;
};

// The upgrade offer's "下载更新" tapped by a person: in a window the address goes to the desktop's opener as one
// argument, never through a shell, and the console says how it went; without a window it says what was not opened.
TEST_F(OmbratvOpenerTest, TheDownloadAddressGoesToTheDesktopsOpener) {
    // Where the offer's button is on the 375 x 667 screen, once the offer has dropped in.
    const std::string download = "255,376@4";
    struct Case {
        const char* what;
        bool window;
        bool standIn; // the stand-in on PATH (else no opener at all)
        int status;   // what the stand-in ends with
        std::string said;
        bool reached; // the stand-in was given the address
    };
    const std::vector<Case> cases = {
        {"a window and an opener that takes it", true, true, 0, "opened " + kDownload + " with xdg-open", true},
        {"a window and an opener that fails", true, true, 4, "xdg-open did not open " + kDownload + " (exit status 4)",
         true},
        {"a window and no opener", true, false, 0, kDownload + " was not opened: no xdg-open on PATH", false},
        {"headless", false, true, 0, kDownload + " was not opened: the run has no window", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(opened());
        setStatus(c.status);
        auto command =
            start(c.window, c.standIn ? pathWithStandIn() : (dir / "work").string() + ":/nonexistent", {download});
        EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), c.said).empty(); }))
            << command->console();
        ASSERT_EQ(command->stop(), 0) << command->console();
        const std::string console = command->console();
        EXPECT_EQ(linesWith(console, "ombratv.deb").size(), 1u) << "one line:\n" << console;
        EXPECT_EQ(fileBytes(opened()), c.reached ? "[" + kDownload + "]\n" : "") << console;
        EXPECT_FALSE(fs::exists(dir / "work" / "pwned")) << "the address went through a shell";
        EXPECT_FALSE(fs::exists(dir / "pwned")) << "the address went through a shell";
    }
}

// An opener that stays (a browser it started runs in front): the run answers that it took the address within
// its time to answer, reaps it when it ends, and a stop while it still runs ends the run and leaves it running.
TEST_F(OmbratvOpenerTest, AnOpenerThatStaysIsAnsweredReapedAndLeftRunningByAStop) {
    const std::string download = "255,376@4";
    const std::string said = "opened " + kDownload + " with xdg-open (still running)";
    const auto answerWithin = std::chrono::seconds(int(svc::DesktopOpener::kAnswerAfter) + 6);
    const fs::path pidFile = dir / "opener.pid";
    auto openerPid = [&] { return pid_t(std::atoi(fileBytes(pidFile).c_str())); };
    auto gone = [](pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); };
    setStaying();

    // It ends while the run goes on: the run reaps it. The time to answer counts from the tap, which comes once
    // the offer is on the screen.
    auto command = start(true, pathWithStandIn(), {download});
    EXPECT_TRUE(command->waitFor([&] { return openerPid() > 0; })) << command->console();
    EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), said).empty(); }, answerWithin))
        << command->console();
    const pid_t first = openerPid();
    ASSERT_GT(first, 0);
    EXPECT_FALSE(gone(first)) << "it still runs when answered";
    std::ofstream(dir / "go") << "";
    EXPECT_TRUE(command->waitFor([&] { return gone(first); }, std::chrono::seconds(10)))
        << "the ended opener was left unreaped";
    ASSERT_EQ(command->stop(), 0) << command->console();
    EXPECT_EQ(linesWith(command->console(), "ombratv.deb").size(), 1u) << command->console();

    // The run is stopped while it still runs: the run ends, the opener and what it opened stay.
    fs::remove(dir / "go");
    fs::remove(pidFile);
    fs::remove(dir / "console.txt");
    auto again = start(true, pathWithStandIn(), {download});
    EXPECT_TRUE(again->waitFor([&] { return openerPid() > 0; })) << again->console();
    EXPECT_TRUE(
        again->waitFor([&] { return !linesWith(again->console(), said).empty() && openerPid() > 0; }, answerWithin))
        << again->console();
    const pid_t second = openerPid();
    ASSERT_GT(second, 0);
    ASSERT_EQ(again->stop(), 0) << again->console();
    EXPECT_FALSE(gone(second)) << "the stop ended the opener";
}

// The map's "设置" when the position is not known: in a window the settings file, made for the occasion, goes to
// the opener; that file's position is the one the next run's map shows.
TEST_F(OmbratvOpenerTest, TheMapsSettingsOpenTheSettingsFile) {
    server.setReply("post_upgrade", {{"code", 0}, {"data", nullptr}});
    const fs::path file = dir / "config" / "ombratv" / "ombratv.conf";
    const fs::path shot = dir / "map.png";
    // The home page's map button, then the alert's "设置".
    auto command = start(true, pathWithStandIn(), {"350,42@3", "255,400@6"}, shot, 5);
    EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), "with xdg-open").empty(); }))
        << command->console();
    ASSERT_EQ(command->stop(), 0) << command->console();
    const char* out = std::getenv("OMBRA_TEST_BINARY_DIR");
    fs::path kept = fs::path(out ? out : ".") / "renders" / "app" / "ombratv_map_settings.png";
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    const std::string console = command->console();
    EXPECT_EQ(linesWith(console, "opened " + file.string() + " with xdg-open").size(), 1u) << console;
    EXPECT_EQ(fileBytes(opened()), "[" + file.string() + "]\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(fileBytes(file).find("# latitude = "), std::string::npos) << fileBytes(file);

    // The person writes the position into it; the next run's map asks for the viewers around it.
    std::ofstream(file, std::ios::app) << "latitude = 31.2304\nlongitude = 121.4737\n";
    fs::remove(opened());
    auto again = start(true, pathWithStandIn(), {"350,42@3"});
    EXPECT_TRUE(again->waitFor([&] { return server.requestCount("get_user_watching") > 0; })) << again->console();
    ASSERT_EQ(again->stop(), 0) << again->console();
    auto asked = server.lastRequest("get_user_watching");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->params["user_gps_y"].get<std::string>().substr(0, 7), "31.2304");
    EXPECT_EQ(asked->params["user_gps_x"].get<std::string>().substr(0, 8), "121.4737");
    EXPECT_FALSE(fs::exists(opened())) << "nothing to open: the map knows where it is";
}

// A Weibo share from the personal tab: the desktop has no Weibo client, so its web share page goes to the
// opener as one argument; the console says whether the opener took it (the notice follows that, see the share
// tests).
TEST_F(OmbratvOpenerTest, AWeiboShareOpensItsWebSharePage) {
    server.setReply("post_upgrade", {{"code", 0}, {"data", nullptr}});
    const std::string page = "https://service.weibo.com/share/share.php?url=";
    for (int status : {0, 1}) {
        SCOPED_TRACE(status);
        fs::remove(opened());
        setStatus(status);
        const fs::path shot = dir / ("share" + std::to_string(status) + ".png");
        // 我的, 分享OmbraTV, 新浪微博; the picture while the share's notice shows.
        auto command = start(true, pathWithStandIn(), {"328,645@2", "187,402@3", "232,565@4"}, shot, 4.35);
        const std::string said = status == 0 ? "opened " + page : "xdg-open did not open " + page;
        EXPECT_TRUE(command->waitFor([&] { return !linesWith(command->console(), said).empty() && fs::exists(shot); }))
            << command->console();
        ASSERT_EQ(command->stop(), 0) << command->console();
        EXPECT_EQ(linesWith(command->console(), "service.weibo.com").size(), 1u) << command->console();
        const std::string given = fileBytes(opened());
        EXPECT_EQ(given.rfind("[" + page + "http", 0), 0u) << given;
        EXPECT_EQ(std::count(given.begin(), given.end(), '\n'), 1) << "one argument: " << given;
        const char* out = std::getenv("OMBRA_TEST_BINARY_DIR");
        fs::path kept =
            fs::path(out ? out : ".") / "renders" / "app" / ("ombratv_weibo_share_" + std::to_string(status) + ".png");
        fs::create_directories(kept.parent_path());
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    }
}

} // namespace
