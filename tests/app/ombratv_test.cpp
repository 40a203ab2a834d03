#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The ombratv command itself, started as a user would start it, against the loopback application server.
class OmbratvCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ombratv-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.setReply("post_user_client", {{"code", 0}, {"data", {{"user_id", 99}}}});
        server.setReply("get_text", {{"code", 0}, {"data", {{"map", {{"proportion", 14}}}}}});
        server.setReply("entry_adv", {{"code", 0}, {"data", nullptr}});
        server.setReply("post_upgrade", {{"code", 0}, {"data", nullptr}});
        server.setReply("post_user_gps", {{"code", 0}});
    }
    void TearDown() override {
        server.stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the command until it has written its screenshot, then stops it as a user would; its exit status.
    int runUntilScreenshot(std::vector<std::string> args, const fs::path& shot) {
        args.insert(args.begin(), OMBRATV_EXECUTABLE);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            ::setenv("HOME", dir.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid < 0)
            return -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(shot) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? 1000 + WEXITSTATUS(status) : -2; // ended on its own: a fault
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }

    std::vector<std::string> commonArgs() const {
        return {
            "--data-dir",      (dir / "data").string(), "--app-server", "127.0.0.1:" + std::to_string(server.port()),
            "--stream-server", "127.0.0.1:9",           "--headless"};
    }

    std::string deviceIdOf(const std::string& cmd) const {
        auto r = server.lastRequest(cmd);
        return r && r->params.contains("device_id") ? r->params["device_id"].get<std::string>() : "";
    }

    fs::path dir;
    TestAppServer server;
};

TEST_F(OmbratvCommandTest, FreshDataFolderThenASecondStartReusesIt) {
    // First start: the guide pages; a swipe to the second page and a tap on its enter mark hand over to the tabs.
    auto args = commonArgs();
    args.insert(args.end(), {"--pan", "300,300,40,300@1", "--tap", "187.5,609@2.5", "--screenshot",
                             (dir / "first.png").string(), "--after", "4"});
    ASSERT_EQ(runUntilScreenshot(args, dir / "first.png"), 0);
    ASSERT_TRUE(fs::exists(dir / "first.png"));
    EXPECT_EQ(server.requestCount("entry_adv"), 0u) << "guide pages on the first start";
    EXPECT_EQ(server.requestCount("post_user_client"), 1u);
    EXPECT_EQ(server.requestCount("post_upgrade"), 1u) << "the tab shell was reached";
    const std::string firstId = deviceIdOf("post_user_client");
    EXPECT_FALSE(firstId.empty());
    EXPECT_TRUE(fs::exists(dir / "data" / "app" / "Library" / "Preferences"));
    EXPECT_TRUE(fs::exists(dir / "data" / "app" / "Library" / "Caches"));
    EXPECT_FALSE(fs::exists(dir / "config" / "ombratv" / "ombratv.conf")) << "settings are read, never written";

    // Second start on the same folder: the same device, the advertisement mode, the user id sent along.
    server.clearRequests();
    args = commonArgs();
    args.insert(args.end(), {"--screenshot", (dir / "second.png").string(), "--after", "1"});
    ASSERT_EQ(runUntilScreenshot(args, dir / "second.png"), 0);
    ASSERT_TRUE(fs::exists(dir / "second.png"));
    EXPECT_EQ(server.requestCount("entry_adv"), 1u) << "the guide pages are not shown again";
    EXPECT_EQ(deviceIdOf("post_user_client"), firstId);
    auto report = server.lastRequest("entry_adv");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->params.value("user_id", rt::Json()), rt::Json(99));
    EXPECT_TRUE(fs::exists(dir / "second.png"));
}

TEST_F(OmbratvCommandTest, SettingsFileIsReadAndOptionsWinOverIt) {
    fs::create_directories(dir / "config" / "ombratv");
    {
        std::ofstream conf(dir / "config" / "ombratv" / "ombratv.conf");
        conf << "# loopback\napp-server = 127.0.0.1:" << server.port() << "\ndata-dir = " << (dir / "fromfile").string()
             << "\n";
    }
    std::vector<std::string> args = {"--headless", "--screenshot", (dir / "shot.png").string(), "--after", "1"};
    ASSERT_EQ(runUntilScreenshot(args, dir / "shot.png"), 0);
    EXPECT_GE(server.requestCount("post_user_client"), 1u) << "the server came from the file";
    EXPECT_TRUE(fs::exists(dir / "fromfile" / "keychain"));

    std::vector<std::string> override = {
        "--headless", "--data-dir", (dir / "fromoption").string(), "--screenshot", (dir / "shot2.png").string(),
        "--after",    "1"};
    ASSERT_EQ(runUntilScreenshot(override, dir / "shot2.png"), 0);
    EXPECT_TRUE(fs::exists(dir / "fromoption" / "keychain")) << "the option wins over the file";

    std::vector<std::string> bad = {"--app-server", "127.0.0.1:notaport"};
    EXPECT_EQ(runUntilScreenshot(bad, dir / "never.png"), 1002);
    std::ofstream(dir / "config" / "ombratv" / "ombratv.conf") << "colour = blue\n";
    EXPECT_EQ(runUntilScreenshot({"--headless"}, dir / "never.png"), 1002) << "an unknown setting is refused";
    EXPECT_EQ(runUntilScreenshot({"--help"}, dir / "never.png"), 1000);
}

} // namespace
