#include "demo/DemoServers.h"
#include "support/ReorderedSampleData.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with its output in a file; its exit status, -1 when it did not run or end normally.
int run(const std::vector<std::string>& args, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tour's progress lines, "[i/n] name: result", as name and result; n of every line in `total`.
std::vector<std::pair<std::string, std::string>> progressLines(const std::string& output, int* total) {
    std::vector<std::pair<std::string, std::string>> steps;
    std::istringstream lines(output);
    for (std::string l; std::getline(lines, l);) {
        int number = 0, count = 0, used = 0;
        if (std::sscanf(l.c_str(), "[%d/%d] %n", &number, &count, &used) != 2 || used == 0)
            continue;
        size_t colon = l.find(": ", size_t(used));
        if (colon == std::string::npos || number != int(steps.size()) + 1)
            return {}; // out of order or cut short
        *total = count;
        steps.emplace_back(l.substr(size_t(used), colon - size_t(used)), l.substr(colon + 2));
    }
    return steps;
}

class TourTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ombra-tour-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(TourTest, WalksEveryStepAgainstTheDemoServersAndIndexesThePictures) {
    fs::path out = dir / "pictures";
    int status = run({OMBRA_TOUR_PROGRAM, "--tour", out.string()}, dir / "output.txt");
    std::string output = readFile(dir / "output.txt");
    ASSERT_EQ(status, 0) << output;

    // One progress line per step, each ok, numbered 1..n of n.
    std::vector<std::string> steps;
    std::istringstream lines(output);
    int total = 0;
    for (std::string l; std::getline(lines, l);) {
        // "[i/n] name: result"
        int number = 0, count = 0, used = 0;
        if (std::sscanf(l.c_str(), "[%d/%d] %n", &number, &count, &used) != 2 || used == 0)
            continue;
        size_t colon = l.find(": ", size_t(used));
        ASSERT_NE(colon, std::string::npos) << l;
        EXPECT_EQ(number, int(steps.size()) + 1) << l;
        total = count;
        EXPECT_EQ(l.substr(colon + 2), "ok") << l;
        steps.push_back(l.substr(size_t(used), colon - size_t(used)));
    }
    ASSERT_FALSE(steps.empty()) << output;
    EXPECT_EQ(int(steps.size()), total);
    for (const char* step : {"launch",         "upgrade",
                             "home",           "channels",
                             "lists",          "personal",
                             "play",           "routes",
                             "programmes",     "reserve",
                             "reminder",       "category",
                             "guide-channels", "guide-channel-picked",
                             "guide-days",     "guide-day-picked",
                             "reservations",   "detail",
                             "history",        "feedback",
                             "share",          "about",
                             "campaign",       "claim",
                             "ticket",         "messages",
                             "message-page",   "ticket-detail",
                             "cash-out",       "map"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;

    // A picture per step, shown by the index in order.
    std::string index = readFile(out / "index.html");
    size_t last = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        char name[256];
        std::snprintf(name, sizeof name, "%02zu-%s.png", i + 1, steps[i].c_str());
        std::string png = readFile(out / name);
        ASSERT_GT(png.size(), 1000u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        size_t at = index.find(std::string("src=\"") + name + "\"");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " is out of order";
        last = at;
    }
    EXPECT_EQ(index.find("class=\"failed\""), std::string::npos);
}

TEST_F(TourTest, RunsAgainstAServerItIsPointedAtWhateverTheOrderOfItsData) {
    // Another back end, here a second demo one in this process with the sample data in another order: the tour
    // uses it rather than its own, and finds every screen by what is on it, not where. The only campaign banner
    // left to claim is on a category page; the home page's one is claimed already.
    std::string error;
    fs::path data = dir / "reordered.json";
    ASSERT_TRUE(ReorderedSampleData::write(DemoServers::defaultDataFile(), data, &error)) << error;
    DemoServers servers;
    std::mutex mutex;
    std::vector<std::string> log;
    DemoServers::Options options;
    options.data = data;
    options.logger = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        log.push_back(line);
    };
    ASSERT_TRUE(servers.start(options, &error)) << error;
    int status =
        run({OMBRA_TOUR_PROGRAM, "--tour", (dir / "other").string(), "--app-server",
             "127.0.0.1:" + std::to_string(servers.appPort()), "--stream-server",
             "127.0.0.1:" + std::to_string(servers.streamPort()), "--claim-code", servers.catalog().verifyCode()},
            dir / "output.txt");
    std::string output = readFile(dir / "output.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("demo servers:"), std::string::npos) << "it started servers of its own";
    EXPECT_TRUE(fs::exists(dir / "other" / "index.html"));
    int total = 0;
    auto steps = progressLines(output, &total);
    EXPECT_EQ(int(steps.size()), total) << output;
    for (const auto& [name, result] : steps)
        EXPECT_EQ(result, "ok") << name;
    std::lock_guard lock(mutex);
    for (const char* seen :
         {"cmd=post_user_client", "cmd=post_upgrade", "cmd=channel_detail", "cmd=epg_list", "cmd=post_user_predate",
          "cmd=get_lottery", "cmd=search_lottery", "cmd=get_user_watching", "stream GET /m3u8"})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(seen) != std::string::npos;
        })) << seen;
}

TEST_F(TourTest, AStepThatDoesNotReachItsScreenFailsTheTour) {
    // A server that knows no command: the application starts, but no channel can be opened.
    TestAppServer app;
    std::string error;
    ASSERT_TRUE(app.start(0, &error)) << error;
    int status = run({OMBRA_TOUR_PROGRAM, "--tour", (dir / "broken").string(), "--only", "launch,play", "--app-server",
                      "127.0.0.1:" + std::to_string(app.port()), "--stream-server", "127.0.0.1:9"},
                     dir / "output.txt");
    std::string output = readFile(dir / "output.txt");
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("[1/2] launch: ok"), std::string::npos) << output;
    EXPECT_NE(output.find("[2/2] play: FAILED (not reached: "), std::string::npos) << output;
    // The index still shows every picture, the failed one marked.
    std::string index = readFile(dir / "broken" / "index.html");
    EXPECT_NE(index.find("src=\"02-play.png\""), std::string::npos);
    EXPECT_NE(index.find("class=\"failed\""), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "broken" / "02-play.png"));
    EXPECT_EQ(run({OMBRA_TOUR_PROGRAM, "--tour", (dir / "none").string(), "--only", "nosuchstep"}, dir / "o2.txt"), 1);
}

TEST_F(TourTest, EveryStepReportsAgainstAServerThatAnswersBadly) {
    // Every command gets a body that does not decipher; a few get the other bad answers a broken server gives.
    TestAppServer app;
    app.setDefaultAnswer({TestAppServer::Answer::Kind::Body, "\x01<html>garbage"});
    app.setStatus("index", 500, "internal error");
    app.setReplyText("channel_detail", "{}");
    app.setReplyText("programe_category", "{\"code\":0,\"msg\":\"\",\"data\":{}}");
    app.setClose("list_lottery");
    std::string error;
    ASSERT_TRUE(app.start(0, &error)) << error;
    int status = run({OMBRA_TOUR_PROGRAM, "--tour", (dir / "bad").string(), "--app-server",
                      "127.0.0.1:" + std::to_string(app.port()), "--stream-server", "127.0.0.1:9"},
                     dir / "output.txt");
    std::string output = readFile(dir / "output.txt");
    EXPECT_EQ(status, 1) << output;
    // It ran to its end: a line for every step, then the summary and the index.
    int total = 0;
    auto steps = progressLines(output, &total);
    ASSERT_GT(total, 20) << output;
    ASSERT_EQ(int(steps.size()), total) << output;
    EXPECT_NE(output.find("step(s) failed; pictures and index.html in"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(dir / "bad" / "index.html"));
    EXPECT_EQ(steps.front(), std::make_pair(std::string("launch"), std::string("ok")));
    int failed = 0;
    for (const auto& [name, result] : steps)
        failed += result.rfind("FAILED (", 0) == 0;
    EXPECT_GT(failed, total / 2) << output;
    // A screen that shows it could not reach the server fails its step, even where the screen itself is there.
    EXPECT_NE(output.find("home: FAILED (shows \"无法连接到网络\")"), std::string::npos) << output;
    EXPECT_NE(output.find("play: FAILED ("), std::string::npos) << output;
    EXPECT_NE(output.find("campaign: FAILED ("), std::string::npos) << output;
    EXPECT_GT(app.requestCount(), 0u);
}

TEST_F(TourTest, RefusesHalfAServerAndBadAddresses) {
    const std::vector<std::vector<std::string>> cases = {
        {OMBRA_TOUR_PROGRAM, "--tour", (dir / "a").string(), "--app-server", "127.0.0.1:9"},
        {OMBRA_TOUR_PROGRAM, "--tour", (dir / "b").string(), "--app-server", "127.0.0.1", "--stream-server",
         "127.0.0.1:9"},
        {OMBRA_TOUR_PROGRAM, "--tour", (dir / "c").string(), "--app-server", "a/b:80", "--stream-server",
         "127.0.0.1:9"},
        {OMBRA_TOUR_PROGRAM},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(run(args, dir / "output.txt"), 2) << readFile(dir / "output.txt");
        EXPECT_FALSE(fs::exists(dir / "a" / "index.html"));
    }
}

} // namespace
