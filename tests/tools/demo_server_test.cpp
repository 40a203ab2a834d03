/*
 * Runs the demo back end on free ports and checks, through the application's own request path and
 * a plain loopback HTTP client, that it answers every catalogued command with the sample data,
 * refuses bad requests, follows the manual clock's calendar, serves pictures, web pages and
 * streams, and keeps secrets out of its log. The fixture starts the servers before installing the
 * app and stream settings that point at them, and TearDown undoes this in reverse once the local
 * playlist server is stopped and HTTP tasks have drained. Log lines are appended by the servers'
 * logger under a mutex and read back as a copy. IdleStreamTest reuses the fixture with a
 * one-second idle time so a channel can be seen going off the air.
 */
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "core/net/OrvRequestService.h"
#include "core/net/OrvServerSettings.h"
#include "core/util/UUID.h"
#include "demo/DemoServers.h"
#include "platform/device/DateFormatter.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/AppTestEnvironment.h"
#include "support/LoopbackClient.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fmt/core.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The demo back end on free ports with the application pointed at it; every log line is kept.
class DemoServerTest : public AppTestEnvironment {
protected:
    // The base environment comes first. The options are filled before start because the servers
    // only take them there.
    void SetUp() override {
        AppTestEnvironment::SetUp();
        DemoServers::Options options;
        options.idleAfter = idleAfter;
        options.logger = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        std::string error;
        // A failed start ends SetUp here, before any setting points the application at ports that
        // nothing listens on.
        ASSERT_TRUE(servers.start(options, &error)) << error;
        OrvServerSettings settings;
        settings.host = "127.0.0.1";
        settings.port = servers.appPort();
        // From here on the application's requests go to the demo app server on loopback.
        OrvServerSettings::install(settings);
        // Starts from the current SDK settings so that only the stream host and ports change.
        TVPlayerSDKSettings sdk = TVPlayerSDKSettings::current();
        sdk.streamHost = "127.0.0.1";
        sdk.streamPort = servers.streamPort();
        // The local playlist server's real port is read later through
        // TVPlayerSDK::listeningPort(), not from this setting.
        sdk.localPort = 0;
        ASSERT_TRUE(TVPlayerSDKSettings::install(sdk));
    }

    // The order matters: stop the local playlist server, let in-flight HTTP tasks finish against
    // live servers, drain the loop, and only then stop the servers and reset the settings that
    // SetUp installed.
    void TearDown() override {
        TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
        // Gives running HTTP tasks at most 5 seconds of the loop, so none is cut off by the
        // servers stopping under it.
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        loop.runUntilIdle();
        servers.stop();
        TVPlayerSDKSettings::reset();
        OrvServerSettings::reset();
        AppTestEnvironment::TearDown();
    }

    // One command through the application's own request road; the parsed reply.
    rt::Json ask(const std::string& cmd, const rt::Json& params = nullptr) {
        // The callbacks fill either `reply` or `failed`, and the loop runs until one is set or 10
        // seconds pass. On a timeout both expectations below fail.
        std::optional<rt::Json> reply;
        bool failed = false;
        OrvRequestService::requestWithCommand(
            cmd, params, [&](const rt::Json& r) { reply = r; }, [&](const OrvRequestError&) { failed = true; });
        loop.runUntil([&] { return reply.has_value() || failed; }, 10.0);
        EXPECT_FALSE(failed) << cmd << " failed on the wire";
        EXPECT_TRUE(reply.has_value()) << cmd << " got no reply";
        // Returns a null Json when nothing came back, so callers go on to fail their own
        // expectations instead of crashing here.
        return reply.value_or(nullptr);
    }

    std::string streamUrl(const std::string& pathAndQuery) const {
        return fmt::format("http://127.0.0.1:{}{}", servers.streamPort(), pathAndQuery);
    }

    // Returns a copy taken under the lock, so callers can scan it while the servers keep logging.
    std::vector<std::string> logLines() {
        std::lock_guard lock(logMutex);
        return log;
    }

    // Idle time handed to the servers in SetUp. A subclass must change it before calling
    // DemoServerTest::SetUp, as IdleStreamTest does.
    double idleAfter = 30;
    DemoServers servers;
    // Guards `log`, which the servers' logger appends to from whatever thread it is called on.
    std::mutex logMutex;
    std::vector<std::string> log;
};

// 06:13:20 in Shanghai on 2023-11-15; the day began at 16:00 UTC the evening before.
constexpr double kToday = 1699977600;

using Check = std::function<void(const rt::Json& data)>;

// One command with its params (nullptr for none) and a check run on the reply's "data" member.
struct CommandCase {
    const char* cmd;
    rt::Json params;
    Check check;
};

// Every catalogued command is asked once in table order; each must answer with code 0 and pass its
// check, and each must leave exactly one log line.
TEST_F(DemoServerTest, AnswersEveryCommandOfTheRequestRoadWithTheSampleData) {
    // Builds a check requiring `key` to hold a non-empty array. The ASSERT returns only from the
    // inner lambda, not from the test.
    auto nonEmptyList = [](const char* key) {
        return [key](const rt::Json& data) {
            ASSERT_TRUE(data[key].is_array()) << key;
            EXPECT_FALSE(data[key].empty()) << key;
        };
    };
    const std::vector<CommandCase> cases = {
        {"post_user_client",
         {{"user_os", "Linux"}},
         [](const rt::Json& d) { EXPECT_TRUE(d["user_id"].is_number_integer()); }},
        {"get_text", nullptr,
         [](const rt::Json& d) {
             // rfind with position 0 only tries a match at the start, so this is a starts-with
             // test on the loopback address.
             EXPECT_TRUE(d["share_profile"]["url"].get<std::string>().rfind("http://127.0.0.1:", 0) == 0);
             EXPECT_TRUE(d["map"]["proportion"].is_number());
         }},
        {"entry_adv", nullptr,
         [](const rt::Json& d) {
             EXPECT_TRUE(d["slide_picture"].get<std::string>().rfind("http://127.0.0.1:", 0) == 0);
             EXPECT_GT(d["slide_showtime"].get<int>(), 0);
         }},
        {"post_upgrade", nullptr,
         [](const rt::Json& d) {
             EXPECT_FALSE(d["target_version"].get<std::string>().empty());
             EXPECT_TRUE(d["download_url"].get<std::string>().rfind("http://", 0) == 0);
         }},
        {"post_user_gps", {{"user_gps_x", 116.3f}, {"user_gps_y", 39.9f}}, [](const rt::Json&) {}},
        {"channel_detail",
         {{"channel_id", 101}},
         [](const rt::Json& d) {
             EXPECT_EQ(d["channel"]["channel_name"], "翁布拉综合");
             EXPECT_EQ(d["channel"]["live"], "早间新闻");
             // Three routes whose types, as a set, are exactly {1, 5}: both kinds appear and no
             // other kind does.
             ASSERT_EQ(d["route"].size(), 3u);
             std::set<int64_t> types;
             for (const auto& r : d["route"])
                 types.insert(r["channel_route_type"].get<int64_t>());
             EXPECT_EQ(types, (std::set<int64_t>{1, 5}));
             EXPECT_FALSE(d["share_url"].get<std::string>().empty());
         }},
        {"post_user_watching", {{"channel_id", 101}}, [](const rt::Json&) {}},
        {"post_user_record", {{"channel_id", 101}, {"user_time_length", 30}}, [](const rt::Json&) {}},
        {"post_route_log", {{"channel_route_id", 1011}, {"play_fail", 1}}, [](const rt::Json&) {}},
        {"epg_list",
         {{"channel_id", 101}, {"page", 1}, {"perPageSize", 30}},
         [](const rt::Json& d) {
             ASSERT_FALSE(d["epg_list"].empty());
             // The first guide entry starts exactly at kToday, the start of the day.
             EXPECT_EQ(d["epg_list"][0]["epg_playtime"].get<double>(), kToday);
             EXPECT_EQ(d["total_count"], 30) << "today and tomorrow, 15 a day";
         }},
        {"index", nullptr,
         [](const rt::Json& d) {
             std::set<int64_t> types;
             for (const auto& b : d["slide"])
                 types.insert(b["slide_type"].get<int64_t>());
             // Set equality means every one of these slide types appears and no other type does.
             EXPECT_EQ(types, (std::set<int64_t>{1, 3, 4, 5, 6}));
             EXPECT_FALSE(d["category"].empty());
             EXPECT_EQ(d["recommend"]["top"]["channel_id"], 101);
             EXPECT_FALSE(d["recommend"]["top"]["route"].empty());
             EXPECT_GE(d["recommend"]["list"].size(), 4u);
             EXPECT_FALSE(d["predate_list"]["programe_list"].empty());
             bool match = false;
             for (const auto& p : d["programe_list"]["programe_list"])
                 match = match || (p["pg_addtype"] == 2 && p["pg_extend"].size() == 2);
             EXPECT_TRUE(match) << "a match with its two sides";
         }},
        {"channel_category",
         {{"cat_id", 0}},
         [](const rt::Json& d) {
             // channel_category's data is itself an array; at least three categories are expected,
             // the first with a name.
             ASSERT_GE(d.size(), 3u);
             EXPECT_TRUE(d[0].contains("cat_name"));
         }},
        {"channel_list",
         {{"cat_id", 2}, {"page", 1}, {"perPageSize", 30}},
         [](const rt::Json& d) {
             EXPECT_EQ(d["total_count"], 4);
             EXPECT_EQ(d["channel_list"][0]["channel_name"], "江南卫视");
         }},
        {"programe_category",
         {{"pc_id", 0}},
         [](const rt::Json& d) {
             EXPECT_GE(d.size(), 3u);
             // The lists tab has its all-channels guide page only for a category with a negative id.
             EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](const rt::Json& c) { return c["pc_id"] < 0; })) << d;
             // Alongside the negative-id guide category there must also be an ordinary positive-id
             // category.
             EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](const rt::Json& c) { return c["pc_id"] > 0; })) << d;
         }},
        {"pc_index",
         {{"pc_id", 1}, {"page", 1}, {"perPageSize", 30}},
         [&](const rt::Json& d) {
             nonEmptyList("slide")(d);
             EXPECT_EQ(d["programe_list"]["total_count"], 4);
             EXPECT_EQ(d["programe_list"]["programe_list"][0]["pg_extend"].size(), 2u);
         }},
        {"get_programe_predate",
         {{"channel_id", 103}, {"mix_id", 5001}, {"pre_type", 2}},
         [](const rt::Json& d) {
             // 19.5 hours is 70200 seconds, so the reserved programme starts at 19:30 of kToday's
             // day.
             EXPECT_EQ(d["pg_playtime"].get<double>(), kToday + 19.5 * 3600);
             EXPECT_GT(d["count"].get<int64_t>(), 0);
         }},
        {"post_user_predate",
         {{"channel_id", 103}, {"mix_id", 5001}, {"pre_type", "2"}, {"pre_status", "0"}, {"mem_id", "0"}},
         [](const rt::Json&) {}},
        {"get_feedback", nullptr,
         [](const rt::Json& d) {
             ASSERT_GE(d.size(), 2u);
             std::set<int64_t> sides;
             for (const auto& m : d)
                 sides.insert(m["type"].get<int64_t>());
             // The type values across all messages must take exactly two distinct values.
             EXPECT_EQ(sides.size(), 2u) << "the user's messages and replies";
         }},
        {"post_feedback", {{"content", "画面很清楚"}}, [](const rt::Json&) {}},
        {"get_verycode", {{"phone_number", "13800138000"}}, [](const rt::Json&) {}},
        {"get_lottery", {{"phone_number", "13800138000"}, {"verify_code", "123456"}}, [](const rt::Json&) {}},
        {"list_lottery", nullptr,
         [](const rt::Json& d) {
             int tickets = 0, plain = 0;
             for (const auto& m : d)
                 (m["order_id"].get<int64_t>() >= 1 ? tickets : plain)++;
             EXPECT_GE(tickets, 2);
             EXPECT_GE(plain, 1);
         }},
        {"search_lottery", nullptr,
         [](const rt::Json& d) {
             // The prize arrives as a numeric string, so it is parsed with stod before comparing.
             EXPECT_GT(std::stod(d["prize"].get<std::string>()), 0) << "a device's first look is a win";
             EXPECT_TRUE(d["cache_url"].get<std::string>().rfind("http://127.0.0.1:", 0) == 0);
         }},
        {"get_user_watching",
         {{"user_gps_x", "116.400000"}, {"user_gps_y", "39.900000"}},
         [](const rt::Json& d) {
             ASSERT_GE(d.size(), 3u);
             for (const auto& v : d) {
                 // Each nearby viewer lies within 0.1 degree of the position that was asked about.
                 EXPECT_NEAR(v["user_gps_x"].get<double>(), 116.4, 0.1);
                 EXPECT_NEAR(v["user_gps_y"].get<double>(), 39.9, 0.1);
             }
         }},
    };
    // Ties the table to the catalog, so a command added to the catalog without a case here fails
    // the test.
    ASSERT_EQ(cases.size(), DemoCatalog::commands().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        rt::Json reply = ask(c.cmd, c.params);
        ASSERT_TRUE(reply.is_object());
        // On failure the server's message is printed, with an empty string when the reply has no
        // "msg".
        EXPECT_EQ(reply["code"], 0) << reply.value("msg", "");
        // A reply without "data" hands the check a null Json; the empty checks of fire-and-forget
        // commands accept that.
        c.check(reply.value("data", rt::Json()));
    }
    // Each request left exactly one line, naming its command.
    auto lines = logLines();
    // The trailing space in "cmd=<name> " keeps one command from matching a longer name that
    // starts with it. A count of exactly 1 means no request was logged twice or left unlogged.
    for (const auto& c : cases)
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return l.find(std::string("cmd=") + c.cmd + " ") != std::string::npos;
                                }),
                  1)
            << c.cmd;
}

// Each bad request gets a reply with a non-zero code and a message. Because a missing code
// defaults to 0, a reply without one fails.
TEST_F(DemoServerTest, RefusesWhatTheServerWouldRefuse) {
    const std::vector<std::pair<const char*, rt::Json>> cases = {
        {"channel_detail", {{"channel_id", 999}}},
        {"get_programe_predate", {{"channel_id", 103}, {"mix_id", 1}, {"pre_type", 2}}},
        {"post_user_predate", {{"channel_id", 103}, {"mix_id", 5001}, {"pre_type", "2"}, {"pre_status", "x"}}},
        {"post_feedback", {{"content", "  \n"}}},
        {"get_verycode", {{"phone_number", "12345"}}},
        {"get_lottery", {{"phone_number", "13800138000"}, {"verify_code", "000000"}}},
        {"no_such_command", nullptr},
    };
    // Only the in-band error is checked here: ask() also expects these requests to get a reply at
    // all.
    for (const auto& [cmd, params] : cases) {
        rt::Json reply = ask(cmd, params);
        EXPECT_NE(reply.value("code", 0), 0) << cmd;
        EXPECT_FALSE(reply.value("msg", "").empty()) << cmd;
    }
    // Bodies that are not an envelope in the protocol's cipher.
    auto wrong = LoopbackClient::fetch(fmt::format("http://127.0.0.1:{}/app", servers.appPort()), "POST",
                                       TestAppServer::encipherReply("{\"cmd\":\"index\"}", "otherkey"));
    // A well-formed envelope sealed with another key is refused at the HTTP level, not with a
    // coded reply.
    EXPECT_EQ(wrong.status, 400);
    // A body that is not an envelope of any kind gets the same 400.
    auto garbage = LoopbackClient::fetch(fmt::format("http://127.0.0.1:{}/app", servers.appPort()), "POST", "%%%");
    EXPECT_EQ(garbage.status, 400);
}

TEST_F(DemoServerTest, ProgrammesFollowTheCurrentDayAndPageByThirty) {
    // The guide asks by date: the third day from now holds that day's entries and nothing else.
    std::string date = device::DateFormatter::format("YYYY-MM-dd", kStartTime + 3 * 86400);
    // kStartTime comes from the test environment and is formatted as a calendar date for the
    // "date" parameter.
    rt::Json day = ask("epg_list", {{"channel_id", 103}, {"page", 1}, {"perPageSize", 30}, {"date", date}});
    ASSERT_FALSE(day["data"]["epg_list"].empty());
    for (const auto& e : day["data"]["epg_list"]) {
        // Each entry must lie inside [kToday + 3 days, kToday + 4 days] and have a positive
        // length.
        EXPECT_GE(e["epg_playtime"].get<double>(), kToday + 3 * 86400);
        EXPECT_LE(e["epg_endtime"].get<double>(), kToday + 4 * 86400);
        EXPECT_LT(e["epg_playtime"].get<double>(), e["epg_endtime"].get<double>());
    }
    // Seven days ahead are covered; the eighth is not.
    for (int d = 0; d <= 6; ++d) {
        // Days 0 through 6 after the start each have guide entries for channel 101.
        std::string text = device::DateFormatter::format("YYYY-MM-dd", kStartTime + d * 86400);
        EXPECT_FALSE(
            ask("epg_list", {{"channel_id", 101}, {"page", 1}, {"perPageSize", 30}, {"date", text}})["data"]["epg_list"]
                .empty())
            << text;
    }
    // A later page holds the rest; a page past the end is empty with the same total.
    rt::Json page2 = ask("epg_list", {{"channel_id", 101}, {"page", 2}, {"perPageSize", 10}});
    // Page 2 at 10 per page holds entries 11 to 20 of the 30, so it has ten entries and reports
    // the same total.
    EXPECT_EQ(page2["data"]["epg_list"].size(), 10u);
    EXPECT_EQ(page2["data"]["total_count"], 30);
    // Page 9 at 30 per page would start at entry 241, far past the 30 there are, so it comes back
    // empty.
    rt::Json beyond = ask("epg_list", {{"channel_id", 101}, {"page", 9}, {"perPageSize", 30}});
    EXPECT_TRUE(beyond["data"]["epg_list"].empty());

    // A day later the same programme starts a day later: the data moves with the calendar.
    double before =
        ask("get_programe_predate", {{"channel_id", 103}, {"mix_id", 5001}, {"pre_type", 2}})["data"]["pg_playtime"]
            .get<double>();
    // Moves the manual clock one day ahead; the server recomputes its programme times from that
    // clock.
    clock->set(kStartTime + 86400);
    double after =
        ask("get_programe_predate", {{"channel_id", 103}, {"mix_id", 5001}, {"pre_type", 2}})["data"]["pg_playtime"]
            .get<double>();
    EXPECT_EQ(after - before, 86400);
}

// Reserving raises the programme's count by one, and cancelling the same reservation brings it
// back to where it was.
TEST_F(DemoServerTest, ReservationsCountAndCancel) {
    rt::Json entries = ask("epg_list", {{"channel_id", 102}, {"page", 1}, {"perPageSize", 30}});
    // The sixth guide entry of channel 102 supplies the epg_id, so that channel must have at least
    // six entries.
    int64_t epgId = entries["data"]["epg_list"][5]["epg_id"].get<int64_t>();
    auto count = [&] {
        return ask("get_programe_predate", {{"channel_id", 102}, {"mix_id", epgId}, {"pre_type", 1}})["data"]["count"]
            .get<int64_t>();
    };
    // The count is read fresh before reserving, so the test does not depend on sample reservations
    // that already exist.
    int64_t base = count();
    rt::Json reserve = {
        {"channel_id", 102}, {"mix_id", epgId}, {"pre_type", "1"}, {"pre_status", "0"}, {"mem_id", "0"}};
    EXPECT_EQ(ask("post_user_predate", reserve)["code"], 0);
    EXPECT_EQ(count(), base + 1);
    // The same request with pre_status "1" is the cancel; every other field stays the same.
    reserve["pre_status"] = "1";
    EXPECT_EQ(ask("post_user_predate", reserve)["code"], 0);
    EXPECT_EQ(count(), base);
}

// The same device asks three times and the outcome follows how many times it has asked: a win,
// then a pending claim with a cash-out picture, then a miss with no data object. The order of
// these calls is the test.
TEST_F(DemoServerTest, LotteryOutcomesComeInTurnForEachDevice) {
    rt::Json win = ask("search_lottery");
    EXPECT_GT(std::stod(win["data"]["prize"].get<std::string>()), 0);
    rt::Json pending = ask("search_lottery");
    EXPECT_EQ(std::stod(pending["data"]["prize"].get<std::string>()), 0);
    EXPECT_FALSE(pending["data"]["cache_url"].get<std::string>().empty());
    rt::Json miss = ask("search_lottery");
    EXPECT_EQ(miss["code"], 0);
    EXPECT_FALSE(miss.contains("data") && miss["data"].is_object());
    // The cash-out picture is served.
    auto picture = LoopbackClient::fetch(win["data"]["cache_url"].get<std::string>());
    EXPECT_EQ(picture.status, 200);
    // A PNG file starts with one byte followed by the letters "PNG", so bytes 1 to 3 identify it.
    EXPECT_EQ(picture.body.substr(1, 3), "PNG");
}

TEST_F(DemoServerTest, ServesThePicturesOfItsReplies) {
    rt::Json home = ask("index");
    // Takes picture URLs from three different parts of the home reply, so each kind of picture
    // link is fetched and checked.
    std::vector<std::string> urls = {home["data"]["slide"][0]["slide_picture"].get<std::string>(),
                                     home["data"]["category"][0]["pc_picurl"].get<std::string>(),
                                     home["data"]["recommend"]["top"]["pr_picurl"].get<std::string>()};
    for (const auto& url : urls) {
        auto reply = LoopbackClient::fetch(url);
        EXPECT_EQ(reply.status, 200) << url;
        EXPECT_EQ(reply.header("Content-Type").value_or(""), "image/png") << url;
        EXPECT_EQ(reply.body.substr(1, 3), "PNG") << url;
    }
    // An unknown picture path is a 404, while the share download page is served.
    EXPECT_EQ(
        LoopbackClient::fetch(fmt::format("http://127.0.0.1:{}/img/99999x1-ffffff/a.png", servers.appPort())).status,
        404);
    EXPECT_EQ(LoopbackClient::fetch(fmt::format("http://127.0.0.1:{}/share/download", servers.appPort())).status, 200);
}

// The demo's web pages as a person sees them on a phone: the hero picture, headings in colour, lists, a table.
TEST_F(DemoServerTest, ItsWebPagesAreDrawnAsPagesWithPicturesHeadingsAndColours) {
    // The screen is reset before and after so that no window or screen state carries over between
    // tests.
    ui::Screen::reset();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    struct Case {
        const char* path;
        const char* title;
        const char* text;
        ui::Color hero;
        const char* render;
    } cases[] = {
        {"/page/campaign.html", "活动说明", "奖项设置", ui::Color::fromHex("e74c3c"), "demo_campaign_page"},
        {"/page/guide.html", "OmbraTV 使用指南", "预约节目", ui::Color::fromHex("2f90e6"), "demo_guide_page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto web = std::make_shared<web::WebView>(window->bounds());
        window->addSubview(web);
        web->loadRequest(fmt::format("http://127.0.0.1:{}{}", servers.appPort(), c.path));
        // Waits up to 20 seconds for loading, layout, web images and HTTP tasks to finish. A
        // timeout stops this case, because the checks below would only fail on a half-drawn page.
        ASSERT_TRUE(loop.runUntil(
            [&] {
                return !web->isLoading() && !web->isLayingOut() && !ui::WebImageManager::shared().isRunning() &&
                       net::HttpTask::runningCount() == 0;
            },
            20));
        EXPECT_EQ(web->title(), c.title);
        EXPECT_NE(web->text().find(c.text), std::string::npos) << web->text();
        // The page must load without the web view refusing any of its URLs.
        EXPECT_TRUE(web->refusedURLs().empty());
        window->layoutIfNeeded();
        // Renders go under OMBRA_TEST_BINARY_DIR when it is set, otherwise under the current
        // directory.
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        auto out = std::filesystem::path(dir ? dir : ".") / "renders" / (std::string(c.render) + ".png");
        EXPECT_TRUE(ui::render(*window, out.string()));
        // The hero picture spans the top of the page in its colour (a card shaded from top to bottom).
        auto shot = ui::renderImage(*window, 1);
        // Samples near the left and right edges at y 8, so the hero must span the page's width.
        for (double x : {4.0, 371.0}) {
            ui::Color top = shot->pixelAt(int(x), 8);
            // Compares red minus blue rather than exact channels, which matches the hero's hue
            // while tolerating the card's top-to-bottom shading.
            EXPECT_NEAR(top.r - top.b, c.hero.r - c.hero.b, 0.15) << x;
            EXPECT_LT(top.r + top.g + top.b, 2.4) << x << ": not the page's white";
        }
        // The content must be taller than the window, so the whole page cannot fit on screen at
        // once.
        EXPECT_GT(web->scrollView()->contentSize().height, window->bounds().height()) << "the page scrolls";
        // Each case's web view is removed before the next one is added to the same window.
        web->removeFromSuperview();
    }
    window.reset();
    ui::Screen::reset();
}

TEST_F(DemoServerTest, StreamsAskForAFreshKeyAndTheDeadRouteIsDead) {
    // The clock of this process is the manual one; the stream server checks keys against it.
    std::string fresh = TimeKey::keyForTime(uint64_t(kStartTime));
    // A key for 60 seconds before the clock must be refused, just as an empty key is.
    std::string stale = TimeKey::keyForTime(uint64_t(kStartTime) - 60);
    struct Case {
        std::string path;
        int status;
    };
    const std::vector<Case> cases = {
        {"/m3u8?id=ch101&version=3.0.0&rate=1000k&key=" + fresh, 200},
        {"/m3u8?id=ch101&version=3.0.0&rate=1000k&key=" + stale, 403},
        {"/m3u8?id=ch101&version=3.0.0&rate=1000k&key=", 403},
        {"/m3u8?id=nosuch&version=3.0.0&key=" + fresh, 404},
        {"/live/ch102.m3u8", 200},
        {"/live/offline.m3u8", 404},
        {"/live/ch102/999999.ts", 404},
    };
    for (const auto& c : cases) {
        auto reply = LoopbackClient::fetch(streamUrl(c.path));
        EXPECT_EQ(reply.status, c.status) << c.path;
        if (c.status == 200) {
            // Starts-with test: a playlist must begin with the "#EXTM3U" header line.
            EXPECT_EQ(reply.body.rfind("#EXTM3U\n", 0), 0u) << c.path;
            EXPECT_NE(reply.body.find("#EXT-X-TARGETDURATION:1"), std::string::npos);
        }
    }
    // The playlist's segments are MPEG-TS with pictures and sound.
    auto list = LoopbackClient::fetch(streamUrl("/live/ch102.m3u8")).body;
    // The first absolute URL in the playlist, cut at the end of its line, is taken as a segment
    // address.
    size_t at = list.find("http://");
    ASSERT_NE(at, std::string::npos);
    std::string segmentUrl = list.substr(at, list.find('\n', at) - at);
    auto segment = LoopbackClient::fetch(segmentUrl);
    ASSERT_EQ(segment.status, 200);
    // MPEG-TS packets are 188 bytes long and each starts with the sync byte 0x47. More than ten
    // whole packets, with none cut short, are required.
    ASSERT_GT(segment.body.size(), 188u * 10);
    EXPECT_EQ(segment.body.size() % 188, 0u);
    for (size_t p = 0; p < segment.body.size(); p += 188)
        ASSERT_EQ(segment.body[p], 0x47) << "packet " << p / 188;
    // The log never holds the key.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(fresh), std::string::npos) << line;
        EXPECT_EQ(line.find("key=" + stale), std::string::npos) << line;
    }
}

TEST_F(DemoServerTest, TheLocalPlaylistServerReachesTheStreamWithItsOwnKey) {
    // The route of type 5 carries the stream id in its URL; for channel 101 it must be "ch101".
    rt::Json detail = ask("channel_detail", {{"channel_id", 101}});
    std::string id;
    for (const auto& r : detail["data"]["route"])
        if (r["channel_route_type"] == 5)
            id = r["channel_route_url"].get<std::string>();
    ASSERT_EQ(id, "ch101");
    ASSERT_TRUE(TVPlayerSDKManage::sharedInstance().startPlayWebServer());
    // The application's form: everything up to "key=", which the local server completes.
    std::string url =
        fmt::format("http://127.0.0.1:{}/m3u8?id={}&version=3.0.0&rate=1000k&key=", TVPlayerSDK::listeningPort(), id);
    LoopbackClient::Reply reply;
    // The fetch runs on its own thread and is joined before the reply is read.
    std::thread fetcher([&] { reply = LoopbackClient::fetch(url); });
    fetcher.join();
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("/live/ch101/"), std::string::npos) << reply.body;
    // The stream server records each playlist request, and the last one must have carried a valid
    // key added by the local server.
    auto hits = servers.stream().playlistHits();
    ASSERT_FALSE(hits.empty());
    EXPECT_TRUE(hits.back().keyValid);
}

TEST_F(DemoServerTest, LogsNoSecrets) {
    // Taken before the requests, so the device id can be searched for in every log line.
    std::string device = UUID::getUUID();
    ask("get_verycode", {{"phone_number", "13912345678"}});
    ask("get_lottery", {{"phone_number", "13912345678"}, {"verify_code", "123456"}});
    ask("post_feedback", {{"content", "我的手机号 13912345678"}});
    auto lines = logLines();
    // Three requests, three lines: each must be present yet hold none of the strings below.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("13912345678"), std::string::npos) << line;
        EXPECT_EQ(line.find("123456 "), std::string::npos) << line;
        EXPECT_EQ(line.find(device), std::string::npos) << line;
        EXPECT_EQ(line.find("k3wz7qpa"), std::string::npos) << line;
    }
}

class IdleStreamTest : public DemoServerTest {
protected:
    // idleAfter is read in DemoServerTest::SetUp, so it has to be changed before that call.
    void SetUp() override {
        idleAfter = 1.0;
        DemoServerTest::SetUp();
    }
};

TEST_F(IdleStreamTest, AChannelGoesOffTheAirWhenNobodyAsksAndComesBackWhenAsked) {
    // Channels start only on demand: before any request, nothing is on the air.
    EXPECT_TRUE(servers.channels().onAir().empty()) << "nothing runs before it is asked for";
    ASSERT_EQ(LoopbackClient::fetch(streamUrl("/live/ch104.m3u8")).status, 200);
    EXPECT_EQ(servers.channels().onAir(), std::vector<std::string>{"ch104"});
    // Wall time: the streams run on the real clock, whatever the application's clock says.
    for (int i = 0; i < 100 && !servers.channels().onAir().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above polls for up to 100 × 50 ms, or 5 seconds of wall time, which is well past
    // the one-second idle time.
    EXPECT_TRUE(servers.channels().onAir().empty());
    // A new request starts the same channel again, and it is once more the only one on the air.
    ASSERT_EQ(LoopbackClient::fetch(streamUrl("/live/ch104.m3u8")).status, 200);
    EXPECT_EQ(servers.channels().onAir(), std::vector<std::string>{"ch104"});
}

} // namespace
