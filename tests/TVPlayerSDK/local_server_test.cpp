#include "TVPlayerSDK/MyHTTPConnection.h"
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "support/LoopbackClient.h"
#include "support/StreamServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kQuery = "?id=cctv1&version=3.0.0&rate=1000k&key=";

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::MainLoop::instance().reset();
        TVPlayerSDKSettings::reset();
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        stream.installAsStreamService();
        useSettings([](TVPlayerSDKSettings& s) { s.localPort = 0; });
    }
    void TearDown() override {
        TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
        stream.stop();
        TVPlayerSDKSettings::reset();
        rt::Clock::install(nullptr);
        rt::MainLoop::instance().reset();
        std::error_code ignored;
        if (!webRoot.empty())
            fs::remove_all(webRoot.parent_path(), ignored);
    }

    template <class F> void useSettings(F change) {
        TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
        change(settings);
        ASSERT_TRUE(TVPlayerSDKSettings::install(settings));
    }

    void startLocal() {
        ASSERT_TRUE(TVPlayerSDKManage::sharedInstance().startPlayWebServer()) << TVPlayerSDK::lastStartError();
    }
    std::string local(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(TVPlayerSDK::listeningPort()) + target;
    }

    // A "Web" folder of the test's own, beside a secret file and with a link that points out of it.
    void useOwnWebFolder() {
        std::string pattern = (fs::temp_directory_path() / "ombra-web-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        webRoot = fs::path(pattern) / "Web";
        fs::create_directories(webRoot / "sub");
        std::ofstream(webRoot / "m3u8") << "%%VIDEOPATH%%";
        std::ofstream(webRoot / "index.html") << "<p>%%COMPUTER_NAME%%|%%TIME%%|%%STORY%%|%%ALPHABET%%|%%QUACK%%|"
                                                 "%%UNKNOWN%%</p>";
        std::ofstream(fs::path(pattern) / "secret") << "not for clients";
        fs::create_directory_symlink(fs::path(pattern), webRoot / "out");
        fs::create_symlink(fs::path(pattern) / "secret", webRoot / "secret-link");
        useSettings([&](TVPlayerSDKSettings& s) { s.documentRoot = webRoot.string(); });
    }

    StreamServer stream;
    fs::path webRoot;
};

TEST_F(LocalServerTest, FFprobeFindsTheVideoThroughTheLocalServerWithFreshKeys) {
    startLocal();
    std::string url = "http://" + TVPlayerSDKManage::localHost() + "/m3u8" + kQuery;
    std::string command = "timeout 30 ffprobe -v error -rw_timeout 5000000 -read_intervals %+3 -count_packets "
                          "-show_entries stream=codec_type,nb_read_packets "
                          "-of csv=p=0 '" + url + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("video"), std::string::npos) << output;

    // Reading on past the first window makes ffprobe fetch the live playlist again, each time with a new key.
    auto hits = stream.playlistHits();
    EXPECT_GE(hits.size(), 2u);
    for (const auto& hit : hits) {
        EXPECT_TRUE(hit.keyValid) << hit.query;
        EXPECT_EQ(hit.status, 200);
        EXPECT_EQ(hit.id, "cctv1");
        // Made on the local server the moment it fetched: the same second, or the one before when the request
        // crossed a second boundary on its way.
        EXPECT_LE(std::floor(hit.serverTime) - double(hit.keySecond), 1.0) << hit.query;
        EXPECT_NE(hit.query.find("version=3.0.0&rate=1000k&key="), std::string::npos) << hit.query;
    }
    EXPECT_GT(stream.segmentRequests(), 0);
}

TEST_F(LocalServerTest, EachPlaylistIsFetchedForTheSameQueryWithTheKeyOfThatSecond) {
    auto clock = std::make_shared<rt::ManualClock>(1700000000.5);
    rt::Clock::install(clock);
    stream.setKeyTolerance(0);
    startLocal();

    LoopbackClient client;
    // A key from the client is replaced, and an escaped "&key=" inside the id stays part of the id. Neither key
    // reaches the console.
    bool wasOn = rt::logEnabled();
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    auto first = client.get(local("/m3u8?id=a%20b%26key%3Devil&version=3.0.0&rate=1000k&key=stale"));
    std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);
    EXPECT_NE(console.find("request coming!"), std::string::npos);
    EXPECT_EQ(console.find("stale"), std::string::npos) << console;
    EXPECT_EQ(console.find(TVPlayerSDK::keyForTime(1700000000)), std::string::npos) << console;
    clock->set(1700000001.2);
    auto second = client.get(local(std::string("/m3u8") + kQuery));

    for (const auto* reply : {&first, &second}) {
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body.rfind("#EXTM3U\n", 0), 0u) << reply->body;
        EXPECT_NE(reply->body.find("/seg/"), std::string::npos);
        EXPECT_EQ(reply->header("Content-Type"), "application/x-mpegURL");
        // The playlist type follows the length.
        EXPECT_LT(reply->headers.find("Content-Length:"), reply->headers.find("Content-Type:"));
    }
    EXPECT_EQ(second.newConnections, 0) << "keep-alive";
    auto hits = stream.playlistHits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id, "a b&key=evil");
    EXPECT_TRUE(hits[0].keyValid);
    EXPECT_EQ(hits[0].keySecond, 1700000000u);
    EXPECT_TRUE(hits[1].keyValid);
    EXPECT_EQ(hits[1].keySecond, 1700000001u);
    EXPECT_EQ(hits[1].query.rfind("id=cctv1&version=3.0.0&rate=1000k&key=", 0), 0u) << hits[1].query;
}

TEST_F(LocalServerTest, ServesConcurrentClientsOnKeepAliveConnections) {
    startLocal();
    constexpr int kClients = 8, kRequests = 15;
    std::atomic<int> good{0}, reused{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            LoopbackClient client;
            for (int r = 0; r < kRequests; ++r) {
                auto reply = client.get(local(std::string("/m3u8") + kQuery));
                if (reply.status == 200 && reply.body.rfind("#EXTM3U", 0) == 0)
                    ++good;
                if (r > 0 && reply.newConnections == 0)
                    ++reused;
            }
        });
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(good.load(), kClients * kRequests);
    EXPECT_EQ(reused.load(), kClients * (kRequests - 1));
    for (const auto& hit : stream.playlistHits())
        EXPECT_TRUE(hit.keyValid);
}

TEST_F(LocalServerTest, OnlyFilesInsideTheWebFolderAreAnswered) {
    useOwnWebFolder();
    startLocal();
    struct Case {
        const char* target;
        long status;
    } cases[] = {
        {"/nothing-here", 404},
        {"/..%2fsecret", 404},
        {"/../secret", 404},
        {"/%2e%2e/secret", 404},
        {"/out/secret", 404},  // a linked folder that leads out
        {"/secret-link", 404}, // a linked file outside
        {"/sub", 404},         // a folder without an index
        {"/sub/../m3u8?id=cctv1&key=", 200},
        {"/m3u8?id=cctv1&key=", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Sent as written: no client-side clean-up of the dots.
        std::string request =
            std::string("GET ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        std::string reply = LoopbackClient::rawExchange(TVPlayerSDK::listeningPort(), request);
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status));
        EXPECT_EQ(reply.find("not for clients"), std::string::npos);
        EXPECT_NE(reply.find("Content-Type: application/x-mpegURL"), std::string::npos);
    }
    EXPECT_EQ(stream.playlistHits().size(), 2u) << "only the two playlist requests went upstream";
}

TEST_F(LocalServerTest, IndexPageFillsItsMarkersAndRangesGetPartialContent) {
    auto clock = std::make_shared<rt::ManualClock>(1700000000.5);
    rt::Clock::install(clock);
    useOwnWebFolder();
    startLocal();

    auto whole = LoopbackClient::fetch(local("/index.html"));
    EXPECT_EQ(whole.status, 200);
    const std::string date = "2023-11-14 22:13:20 +0000";
    const std::string story = "<br/><br/>I'll tell you a story     <br/>About Jack a Nory;        <br/>And now my "
                              "story's begun; <br/>I'll tell you another     <br/>Of Jack and his brother,  <br/>And "
                              "now my story is done. <br/>";
    EXPECT_EQ(whole.body, "<p>" + date + "|" + date + "|" + story + "|A|  QUACK  |%%UNKNOWN%%</p>");
    EXPECT_EQ(whole.header("Content-Type"), "application/x-mpegURL");

    LoopbackClient client;
    auto part = client.get(local("/index.html"), {"Range: bytes=3-12"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, date.substr(0, 10));
    EXPECT_EQ(part.header("Content-Range"), "bytes 3-12/" + std::to_string(whole.body.size()));
    EXPECT_FALSE(part.header("Content-Type")) << "partial content goes out without the playlist type";
    auto beyond = client.get(local("/index.html"), {"Range: bytes=99999-"});
    EXPECT_EQ(beyond.status, 200) << "an unsatisfiable range is answered whole";
    EXPECT_EQ(beyond.header("Content-Type"), "application/x-mpegURL");
}

TEST_F(LocalServerTest, UpstreamFailuresAreAnsweredWith502) {
    startLocal();
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"403", [&] { stream.setPlaylistStatus(403); }},
        {"500", [&] { stream.setPlaylistStatus(500); }},
        {"empty body", [&] { stream.setEmptyPlaylist(true); }},
        {"not the key it expects", [&] {
             // The stream service refuses keys scrambled with another table.
             useSettings([](TVPlayerSDKSettings& s) { s.table = {0x40, 0x41, 0x45, 0x50, 0x5F, 0x60, 0x6F, 0x61}; });
         }},
        {"refused", [&] { stream.stop(); }}, // last: the stand-in stays down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TVPlayerSDKSettings saved = TVPlayerSDKSettings::current();
        c.arrange();
        auto reply = LoopbackClient::fetch(local(std::string("/m3u8") + kQuery));
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 502);
        EXPECT_TRUE(reply.body.empty());
        EXPECT_EQ(reply.header("Content-Type"), "application/x-mpegURL");
        if (stream.port() != 0) {
            ASSERT_FALSE(stream.playlistHits().empty());
            EXPECT_EQ(stream.playlistHits().back().status, std::string(c.name) == "not the key it expects" ? 403 : 
                      std::string(c.name) == "empty body" ? 200 : std::stoi(c.name));
        }
        stream.setPlaylistStatus(0);
        stream.setEmptyPlaylist(false);
        TVPlayerSDKSettings::install(saved);
    }
}

TEST_F(LocalServerTest, RestartsRebindTheSamePortAndAFailedStartIsReported) {
    startLocal();
    uint16_t port = TVPlayerSDK::listeningPort();
    useSettings([&](TVPlayerSDKSettings& s) { s.localPort = port; });
    auto& manager = TVPlayerSDKManage::sharedInstance();
    // Twice in a row: the old server's port is free again at once and exactly one server answers.
    ASSERT_TRUE(manager.startPlayWebServer());
    ASSERT_TRUE(manager.startPlayWebServer());
    EXPECT_EQ(TVPlayerSDK::listeningPort(), port);
    EXPECT_EQ(TVPlayerSDKManage::localHost(), "localhost:" + std::to_string(port));
    EXPECT_EQ(LoopbackClient::fetch(local(std::string("/m3u8") + kQuery)).status, 200);
    for (const auto& address : LoopbackClient::nonLoopbackAddresses())
        EXPECT_FALSE(LoopbackClient::canConnect(address, port)) << address;

    manager.stopPlayWebServer();
    EXPECT_FALSE(TVPlayerSDK::isServing());
    EXPECT_FALSE(LoopbackClient::canConnect("127.0.0.1", port));

    // Someone else holds the port: the start fails, says so, and the library's answer is still "200".
    net::HttpServer squatter;
    ASSERT_TRUE(squatter.start(port));
    EXPECT_FALSE(manager.startPlayWebServer());
    EXPECT_FALSE(TVPlayerSDK::isServing());
    EXPECT_FALSE(TVPlayerSDK::lastStartError().empty());
    EXPECT_EQ(manager.playHttp->httpStart(), "200");
    squatter.stop();
    EXPECT_TRUE(manager.startPlayWebServer());
    EXPECT_TRUE(TVPlayerSDK::lastStartError().empty());
}

} // namespace
