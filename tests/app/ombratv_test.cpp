#include "OmbratvProcess.h"
#include "OmbratvServerTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The ombratv command itself, started as a user would start it, against the loopback application server.
class OmbratvCommandTest : public OmbratvServerTest {
protected:
    void SetUp() override {
        OmbratvServerTest::SetUp();
        configHome = (dir / "config").string();
        cacheHome = (dir / "cache").string();
    }

    // The user's folders all inside the test's own.
    std::vector<std::pair<std::string, const char*>> env() const {
        return {{"HOME", dir.c_str()},
                {"XDG_CONFIG_HOME", configHome.c_str()},
                {"XDG_CACHE_HOME", cacheHome.c_str()},
                {"XDG_DATA_HOME", nullptr}};
    }

    // Runs the command until it has written its screenshot (and what also holds, when given), then stops it as a
    // user would; its exit status, or 1000 + the status when it ended on its own.
    int runUntilScreenshot(
        std::vector<std::string> args, const fs::path& shot, const std::function<bool()>& also = [] { return true; }) {
        OmbratvProcess command(std::move(args), env(), dir / "console.txt");
        if (!command.waitFor([&] { return fs::exists(shot) && also(); }))
            return command.running() ? command.stop() : 1000 + command.waitForExit();
        return command.stop();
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

    // The user id the command keeps in its data folder (null while it has none).
    rt::Json keptUserId() const {
        std::ifstream in(dir / "data" / "app" / "Library" / "Preferences" / "defaults.json");
        std::stringstream text;
        text << in.rdbuf();
        auto doc = rt::parseJson(text.str());
        return doc && doc->is_object() ? doc->value("user_id", rt::Json()) : rt::Json();
    }

    std::string configHome; // dir/config
    std::string cacheHome;  // dir/cache
};

// Permission bits of a path, without the file type.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

TEST_F(OmbratvCommandTest, FreshDataFolderThenASecondStartReusesIt) {
    // Each run is stopped only once what the checks below rely on has happened, never after a guessed time: the
    // reports go out from other threads and the user id is kept when its answer comes back, in no fixed order
    // with the screenshot. Holding that answer until after the screenshot makes the late case the tested one.
    server.hold("post_user_client");
    // First start: the guide pages; a swipe to the second page and a tap on its enter mark hand over to the tabs.
    auto args = commonArgs();
    args.insert(args.end(), {"--pan", "300,300,40,300@1", "--tap", "187.5,609@2.5", "--screenshot",
                             (dir / "first.png").string(), "--after", "4"});
    {
        OmbratvProcess first(args, env(), dir / "first.txt");
        ASSERT_TRUE(first.waitFor([&] {
            return fs::exists(dir / "first.png") && server.requestCount("post_upgrade") > 0 && server.heldCount() > 0;
        })) << first.console();
        server.release("post_user_client");
        EXPECT_TRUE(first.waitFor([&] { return keptUserId() == rt::Json(99); }))
            << "the user id from the server is kept";
        ASSERT_EQ(first.stop(), 0) << first.console();

        // Every line the command wrote is named after an operation a reader can find in the code.
        std::istringstream console(first.console());
        const std::regex named(R"(^[A-Za-z_~][A-Za-z0-9_~]*(::[A-Za-z_~][A-Za-z0-9_~]*)?: .*)");
        int lines = 0;
        for (std::string line; std::getline(console, line); ++lines) {
            EXPECT_TRUE(std::regex_match(line, named)) << line;
            EXPECT_EQ(line.find("operator()"), std::string::npos) << line;
        }
        EXPECT_GT(lines, 0);
    }
    ASSERT_TRUE(fs::exists(dir / "first.png"));
    EXPECT_EQ(server.requestCount("entry_adv"), 0u) << "guide pages on the first start";
    EXPECT_EQ(server.requestCount("post_user_client"), 1u);
    EXPECT_EQ(server.requestCount("post_upgrade"), 1u) << "the tab shell was reached";
    const std::string firstId = deviceIdOf("post_user_client");
    EXPECT_FALSE(firstId.empty());
    EXPECT_TRUE(fs::exists(dir / "data" / "app" / "Library" / "Preferences"));
    EXPECT_FALSE(fs::exists(dir / "config" / "ombratv" / "ombratv.conf")) << "settings are read, never written";

    // Caches are in the user's cache folder, not the data folder; everything kept is the user's own.
    const fs::path caches = fs::path(cacheHome) / "ombratv";
    EXPECT_FALSE(fs::is_empty(caches)) << "the remote configuration is cached";
    EXPECT_FALSE(fs::exists(dir / "data" / "app" / "Library" / "Caches"));
    size_t files = 0;
    for (const auto& top : {dir / "data", caches}) {
        EXPECT_EQ(modeOf(top), 0700u) << top;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            EXPECT_EQ(modeOf(it->path()), it->is_directory() ? 0700u : 0600u) << it->path();
            files += it->is_regular_file();
        }
    }
    EXPECT_TRUE(fs::exists(dir / "data" / "keychain" / "keychain.json"));
    EXPECT_GE(files, 3u) << "defaults, keychain and a cache file at least";

    // Second start on the same folder: the same device, the advertisement mode, the user id sent along.
    server.clearRequests();
    args = commonArgs();
    args.insert(args.end(), {"--screenshot", (dir / "second.png").string(), "--after", "1"});
    {
        OmbratvProcess second(args, env(), dir / "second.txt");
        EXPECT_TRUE(second.waitFor([&] {
            return fs::exists(dir / "second.png") && server.requestCount("entry_adv") > 0 &&
                   server.requestCount("post_user_client") > 0;
        })) << second.console();
        ASSERT_EQ(second.stop(), 0) << second.console();
    }
    ASSERT_TRUE(fs::exists(dir / "second.png"));
    EXPECT_EQ(server.requestCount("entry_adv"), 1u) << "the guide pages are not shown again";
    EXPECT_EQ(deviceIdOf("post_user_client"), firstId);
    auto report = server.lastRequest("entry_adv");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->params.value("user_id", rt::Json()), rt::Json(99));
}

TEST_F(OmbratvCommandTest, SettingsFileIsReadAndOptionsWinOverIt) {
    fs::create_directories(dir / "config" / "ombratv");
    {
        std::ofstream conf(dir / "config" / "ombratv" / "ombratv.conf");
        conf << "# loopback\napp-server = 127.0.0.1:" << server.port() << "\ndata-dir = " << (dir / "fromfile").string()
             << "\n";
    }
    std::vector<std::string> args = {"--headless", "--screenshot", (dir / "shot.png").string(), "--after", "1"};
    ASSERT_EQ(runUntilScreenshot(args, dir / "shot.png", [&] { return server.requestCount("post_user_client") > 0; }),
              0);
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
