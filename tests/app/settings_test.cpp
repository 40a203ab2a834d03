/*
 * Checks how AppSettings chooses its folders from HOME and the XDG base folders, turns relative
 * and "~/" paths into absolute ones, parses server addresses, and reads settings text and command
 * lines, including the screen size rules. ScopedEnv changes one environment variable for a scope
 * and restores it on destruction, so nested scopes unwind in reverse order. The tests change the
 * process's environment and working folder and put both back, because every test in the run shares
 * them.
 */
#include "app/AppSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    // Saves the old value before changing it; a null value unsets the variable instead of setting
    // it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied at once, because the string getenv points at may change once the variable is set.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Puts the old value back, or unsets the variable if it was absent before.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Holds only the caller's pointer, so the name must outlive the object; every use here passes
    // a literal.
    const char* name_;
    // Empty means the variable was absent before and is unset again on destruction.
    std::optional<std::string> old_;
};

TEST(AppSettingsTest, FoldersFollowTheUsersBaseFoldersNotTheWorkingDirectory) {
    ScopedEnv home("HOME", "/home/viewer");
    {
        // With all three XDG folders unset, the defaults fall back under HOME: .local/share,
        // .cache and .config.
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        EXPECT_EQ(AppSettings::defaultDataDir(), "/home/viewer/.local/share/ombratv");
        EXPECT_EQ(AppSettings::defaultCacheDir(), "/home/viewer/.cache/ombratv");
        EXPECT_EQ(AppSettings::defaultSettingsFile(), "/home/viewer/.config/ombratv/ombratv.conf");
        EXPECT_EQ(AppSettings::defaults().dataDir, "/home/viewer/.local/share/ombratv");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        ScopedEnv config("XDG_CONFIG_HOME", "/srv/config");
        ScopedEnv cache("XDG_CACHE_HOME", "/srv/cache");
        EXPECT_EQ(AppSettings::defaultDataDir(), "/srv/data/ombratv");
        EXPECT_EQ(AppSettings::defaultCacheDir(), "/srv/cache/ombratv");
        // The command keeps its caches in the user's cache folder; the in-process default keeps them in the
        // data folder.
        AppSettings parsed;
        std::string error;
        // With no arguments the command line puts the cache in the XDG cache folder.
        ASSERT_EQ(AppSettings::fromCommandLine({}, parsed, &error), AppSettings::Parse::Run) << error;
        EXPECT_EQ(parsed.cacheDir, "/srv/cache/ombratv");
        ASSERT_EQ(AppSettings::fromCommandLine({"--cache-dir", "/tmp/c"}, parsed, &error), AppSettings::Parse::Run);
        EXPECT_EQ(parsed.cacheDir, "/tmp/c");
        // The in-process defaults leave cacheDir empty, unlike the command line.
        EXPECT_TRUE(AppSettings::defaults().cacheDir.empty());
        EXPECT_EQ(AppSettings::configDir(), "/srv/config/ombratv");
    }
    {
        // A relative base folder is not a valid one and is ignored.
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        // HOME is used again, as if XDG_DATA_HOME were unset.
        EXPECT_EQ(AppSettings::defaultDataDir(), "/home/viewer/.local/share/ombratv");
    }
}

TEST(AppSettingsTest, PathsAreMadeAbsoluteFromTheHomeTheSettingsFileOrTheWorkingFolder) {
    ScopedEnv home("HOME", "/home/viewer");
    // Points the config home at a missing folder so no settings file of the user's there can
    // change the results.
    ScopedEnv config("XDG_CONFIG_HOME", "/nonexistent-ombratv-config");
    // Command-line paths resolve from the working folder: with here /a/b, "../rel" becomes /a/rel.
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path up = here.parent_path();
    struct Case {
        const char* settings; // settings file text, read as if the file were in /etc/ombra
        std::vector<std::string> args;
        std::string dataDir, cacheDir, screenshot; // expected; empty: not looked at
        std::string refused;                       // the start of the error, for a refusal
    };
    // Settings-file paths resolve from /etc/ombra; "~", "~//x" and "./a/../b" are normalised, a
    // trailing slash is dropped, and "~name" is refused.
    const std::vector<Case> cases = {
        {"data-dir = ~/x", {}, "/home/viewer/x", "", "", ""},
        {"data-dir = ~", {}, "/home/viewer", "", "", ""},
        {"data-dir = ~//x", {}, "/home/viewer/x", "", "", ""},
        {"data-dir = rel", {}, "/etc/ombra/rel", "", "", ""},
        {"data-dir = ../rel/", {}, "/etc/rel", "", "", ""},
        {"data-dir = ./a/../b", {}, "/etc/ombra/b", "", "", ""},
        {"data-dir = /srv/tv", {}, "/srv/tv", "", "", ""},
        {"cache-dir = ~/c\ndata-dir = d", {}, "/etc/ombra/d", "/home/viewer/c", "", ""},
        {"data-dir = ~viewer/x", {}, "", "", "", "line 1: data-dir: \"~viewer/x\": only \"~/\" is understood"},
        {"", {"--data-dir", "rel"}, (here / "rel").string(), "", "", ""},
        {"", {"--data-dir", "../rel", "--cache-dir", "~/c"}, (up / "rel").string(), "/home/viewer/c", "", ""},
        {"", {"--data-dir", "/srv/tv", "--screenshot", "shot.png"}, "/srv/tv", "", (here / "shot.png").string(), ""},
        {"", {"--data-dir", "~other"}, "", "", "", "--data-dir: \"~other\": only \"~/\" is understood"},
        {"", {"--data-dir", "~///tv/"}, "/home/viewer/tv", "", "", ""},
    };
    for (const auto& c : cases) {
        // Labels a case by its settings text and its first option and value, so a failure names
        // the row.
        const std::string label = std::string(c.settings) + (c.args.empty() ? "" : " " + c.args[0] + " " + c.args[1]);
        // Each case starts from the defaults, so no earlier case's values remain.
        AppSettings s = AppSettings::defaults();
        std::string error;
        bool ok = c.args.empty() ? s.readSettingsText(c.settings, &error, "/etc/ombra")
                                 : AppSettings::fromCommandLine(c.args, s, &error) == AppSettings::Parse::Run;
        if (!c.refused.empty()) {
            EXPECT_FALSE(ok) << label;
            // rfind at position 0 returning 0 checks that the error starts with the expected text.
            EXPECT_EQ(error.rfind(c.refused, 0), 0u) << label << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << label << ": " << error;
        EXPECT_EQ(s.dataDir, c.dataDir) << label;
        // An empty expectation leaves the field unchecked.
        if (!c.cacheDir.empty()) {
            EXPECT_EQ(s.cacheDir, c.cacheDir) << label;
        }
        if (!c.screenshot.empty()) {
            EXPECT_EQ(s.screenshot, std::filesystem::path(c.screenshot)) << label;
        }
    }

    // Without a home folder "~/" means nothing, and is refused rather than taken as a folder named "~".
    ScopedEnv noHome("HOME", nullptr);
    AppSettings s;
    std::string error;
    // Without HOME, "~/" is refused and the error says HOME names none.
    EXPECT_FALSE(s.readSettingsText("data-dir = ~/x", &error, "/etc/ombra"));
    EXPECT_NE(error.find("HOME names none"), std::string::npos) << error;
}

TEST(AppSettingsTest, ARelativeFolderInASettingsFileStartsFromThatFilesFolder) {
    // The process id keeps this folder apart from other runs sharing the temp folder.
    const auto folder = std::filesystem::temp_directory_path() / ("ombratv-conf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "ombratv.conf") << "data-dir = tv\n";
    ScopedEnv config("XDG_CONFIG_HOME", "/nonexistent-ombratv-config");
    AppSettings s;
    std::string error;
    // Named by a relative path from the working folder, as a person may type it.
    std::error_code ec;
    auto before = std::filesystem::current_path();
    // The working folder is changed only around the parse and put back right after, before any
    // expectation.
    std::filesystem::current_path(folder);
    auto parse = AppSettings::fromCommandLine({"--config", "sub/ombratv.conf"}, s, &error);
    std::filesystem::current_path(before);
    EXPECT_EQ(parse, AppSettings::Parse::Run) << error;
    // The relative data folder starts from the settings file's folder, sub, not from the working
    // folder.
    EXPECT_EQ(s.dataDir, folder / "sub" / "tv");
    std::filesystem::remove_all(folder, ec);
}

TEST(AppSettingsTest, ServerAddresses) {
    struct Case {
        const char* text;
        bool ok;
        // One field holds the host for accepted rows and the expected reason for refused ones.
        const char* host; // the host, or for a refusal the reason given (when pinned)
        uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:8090", true, "127.0.0.1", 8090},
        {"demo.local", true, "demo.local", 1},
        {"[::1]:9000", true, "::1", 9000},
        {"[::1]", true, "::1", 1},
        {"host:0", false, "port 0 is outside 1-65535", 0},
        {"host:65536", false, "port 65536 is outside 1-65535", 0},
        {"host:99999999999999999999", false, "port 99999999999999999999 is outside 1-65535", 0},
        {"host:", false, "port \"\" is not a number", 0},
        {"http://127.0.0.1:8090", false,
         "HOST:PORT expected, got \"http://127.0.0.1:8090\" (no scheme: the address alone)", 0},
        {"::1", false, "HOST:PORT expected, got \"::1\" (an IPv6 address goes in brackets: [::1]:8090)", 0},
        {"host:80x", false, "port \"80x\" is not a number", 0},
        {":80", false, "HOST:PORT expected, got \":80\"", 0},
        {"ho st:80", false, "", 0},
        {"[::1]x", false, "", 0},
        {"a/b:80", false, "", 0},
    };
    for (const auto& c : cases) {
        // The sentinel shows that a refused address leaves the host as it was.
        std::string host = "unchanged";
        uint16_t port = 1;
        std::string why;
        EXPECT_EQ(AppSettings::parseServer(c.text, host, port, &why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_EQ(host, "unchanged") << c.text;
            // Each refusal says why; the rows with a reason pin its wording.
            EXPECT_FALSE(why.empty()) << c.text;
            // An empty reason in a row leaves the wording unpinned.
            if (*c.host) {
                EXPECT_EQ(why, c.host) << c.text;
            }
        }
    }
}

TEST(AppSettingsTest, SettingsTextAndCommandLine) {
    AppSettings s = AppSettings::defaults();
    std::string error;
    // Comment and blank lines are skipped, and the spaces around "=" may be left out.
    ASSERT_TRUE(s.readSettingsText("# comment\n\napp-server = 10.0.0.2:8090\nmap-key=abc\n", &error)) << error;
    EXPECT_EQ(s.appServerHost, "10.0.0.2");
    EXPECT_EQ(s.keys.mapKey, "abc");

    AppSettings before = s;
    EXPECT_FALSE(s.readSettingsText("stream-server = 10.0.0.3:1\nno equals sign\n", &error));
    EXPECT_EQ(error, "line 2: expected \"key = value\"");
    EXPECT_EQ(s.streamHost, before.streamHost) << "a bad file changes nothing";
    EXPECT_FALSE(s.readSettingsText("protocol-key = \n", &error));
    EXPECT_EQ(error, "line 1: protocol-key: a key expected, got nothing");
    // The error names only the line, not the key's value from the line before.
    EXPECT_FALSE(s.readSettingsText("share-app-key = secret\nqq-app-key\n", &error));
    EXPECT_EQ(error, "line 2: expected \"key = value\"") << "a key's value is never repeated";
    ASSERT_TRUE(s.readSettingsText("\xEF\xBB\xBFmap-key = bom\n", &error)) << "a leading byte-order mark is skipped";
    EXPECT_EQ(s.keys.mapKey, "bom");

    ScopedEnv config("XDG_CONFIG_HOME", "/nonexistent-ombratv-config");
    AppSettings parsed;
    // Options are parsed together; --tap and --pan each add one touch, in order.
    ASSERT_EQ(AppSettings::fromCommandLine({"--app-server", "127.0.0.1:1234", "--stream-server", "[::1]:10009",
                                            "--data-dir", "/tmp/x", "--screenshot", "/tmp/s.png", "--after", "2.5",
                                            "--tap", "10,20@1", "--pan", "1,2,3,4@1.5", "--headless"},
                                           parsed, &error),
              AppSettings::Parse::Run)
        << error;
    EXPECT_EQ(parsed.appServerPort, 1234);
    EXPECT_EQ(parsed.streamHost, "::1");
    EXPECT_EQ(parsed.dataDir, "/tmp/x");
    EXPECT_EQ(parsed.screenshotAfter, 2.5);
    ASSERT_EQ(parsed.touches.size(), 2u);
    EXPECT_EQ(parsed.touches[1].kind, AppSettings::ScriptedTouch::Kind::Pan);
    EXPECT_EQ(parsed.touches[1].toY, 4);
    EXPECT_TRUE(parsed.headless);

    // Each is refused: a missing value, a negative delay, a tap or pan with too few numbers, an
    // unknown option, a malformed, three-part or too small size, and a zero or non-numeric scale.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--app-server"},
                                                                 {"--after", "-1"},
                                                                 {"--tap", "1,2"},
                                                                 {"--pan", "1,2@3"},
                                                                 {"--frobnicate"},
                                                                 {"--size", "375"},
                                                                 {"--size", "375x667x2"},
                                                                 {"--size", "10x10"},
                                                                 {"--scale", "0"},
                                                                 {"--scale", "2x"}})
        EXPECT_EQ(AppSettings::fromCommandLine(bad, parsed, &error), AppSettings::Parse::Error) << bad[0];

    // The screen is a phone's held upright, and its picture at most 4096 pixels a side, whatever order the
    // options come in.
    struct Screen {
        std::vector<std::string> args;
        std::string refused; // empty: accepted
    };
    // Width must not exceed height, and width and height times the scale must each stay at most
    // 4096; without --scale, 2 is used, so 2000x2100 gives 4000x4200. 1024x1024 at 4 and 2000x2048
    // at 2 reach exactly 4096 and pass.
    const std::vector<Screen> screens = {
        {{"--size", "667x375"},
         "--size: 667x375 is wider than tall (the screen stands upright: HEIGHT at least WIDTH)"},
        {{"--size", "4000x3999"}, "--size: 4000x3999 is wider than tall"},
        {{"--size", "4000x4000", "--scale", "4"},
         "--size 4000x4000 at scale 4 is a picture of 16000x16000 pixels, more than 4096 a side"},
        {{"--scale", "4", "--size", "1000x2000"}, "--size 1000x2000 at scale 4 is a picture of 4000x8000 pixels"},
        {{"--size", "2000x2100"}, "--size 2000x2100 at scale 2 is a picture of 4000x4200 pixels"},
        {{"--size", "1024x1024", "--scale", "4"}, ""},
        {{"--size", "375x375"}, ""},
        {{"--size", "2000x2048"}, ""},
        {{"--scale", "4"}, ""},
    };
    for (const auto& c : screens) {
        std::string label;
        for (const auto& a : c.args)
            label += a + " ";
        // parsed is reused for every row; only the result and the error are checked.
        const auto parse = AppSettings::fromCommandLine(c.args, parsed, &error);
        if (c.refused.empty()) {
            EXPECT_EQ(parse, AppSettings::Parse::Run) << label << error;
        } else {
            EXPECT_EQ(parse, AppSettings::Parse::Error) << label;
            EXPECT_EQ(error.rfind(c.refused, 0), 0u) << label << ": " << error;
        }
    }

    // The window: the phone's screen by default, another size and scale on request; the last of --window and
    // --headless wins.
    ASSERT_EQ(AppSettings::fromCommandLine({}, parsed, &error), AppSettings::Parse::Run) << error;
    EXPECT_FALSE(parsed.headless);
    EXPECT_FALSE(parsed.window);
    EXPECT_EQ(parsed.screenWidth, 375);
    EXPECT_EQ(parsed.screenHeight, 667);
    EXPECT_FALSE(parsed.screenScale) << "the window picks the scale that fits its display";
    // --window comes after --headless here, so the window wins.
    ASSERT_EQ(
        AppSettings::fromCommandLine({"--headless", "--window", "--size", "414x736", "--scale", "1.5"}, parsed, &error),
        AppSettings::Parse::Run)
        << error;
    EXPECT_TRUE(parsed.window);
    EXPECT_FALSE(parsed.headless);
    EXPECT_EQ(parsed.screenWidth, 414);
    EXPECT_EQ(parsed.screenHeight, 736);
    EXPECT_EQ(parsed.screenScale, 1.5);
    // In the reverse order headless wins and the window is cleared.
    ASSERT_EQ(AppSettings::fromCommandLine({"--window", "--headless"}, parsed, &error), AppSettings::Parse::Run);
    EXPECT_TRUE(parsed.headless);
    EXPECT_FALSE(parsed.window);

    // --help returns Help even after otherwise valid options.
    EXPECT_EQ(AppSettings::fromCommandLine({"--data-dir", "/x", "--help"}, parsed, &error), AppSettings::Parse::Help);
    EXPECT_NE(AppSettings::usage().find("--data-dir"), std::string::npos);
}

} // namespace
