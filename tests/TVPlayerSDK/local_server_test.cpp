/*
 * Tests the SDK's local HTTP server from end to end. SetUp resets the main loop and the settings,
 * starts a StreamServer that the SDK uses as its stream service, and sets localPort to 0 so the
 * local server binds any free port. Each test starts the local server through TVPlayerSDKManage
 * and talks to it through LoopbackClient or raw sockets. It then checks both the replies and the
 * playlist hits the stream server recorded: id, query, key validity, key second and status. Some
 * tests install a ManualClock to pin the second a key is made for, or capture stderr to inspect
 * the log.
 */
#include "TVPlayerSDK/MyHTTPConnection.h"
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKLimits.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "support/ConsoleText.h"
#include "support/LoopbackClient.h"
#include "support/StreamServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The query a player sends. It ends in an empty key, which the local server replaces with its own
// before it fetches upstream.
const char* const kQuery = "?id=cctv1&version=3.0.0&rate=1000k&key=";

using namespace std::chrono_literals;

// A stream service that answers no playlist until told to.
class SlowUpstream {
public:
    SlowUpstream() {
        // Keeps each responder without answering, so the fetch waits until releaseAll. The handler
        // runs on the server's threads, so held_ is guarded by the mutex.
        server_.setHandler([this](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(responder));
        });
    }
    // Returns 0 when the server fails to start, and pointAt asserts on that.
    uint16_t start() { return server_.start() ? server_.port() : 0; }
    size_t held() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Polls up to 1000 times, 5 ms apart, which is about 5 s. It returns true only when exactly
    // count requests are held, so one fetch too many also fails.
    bool waitHeld(size_t count) {
        for (int i = 0; i < 1000 && held() < count; ++i)
            std::this_thread::sleep_for(5ms);
        return held() == count;
    }
    void releaseAll() {
        std::vector<std::shared_ptr<net::HttpResponder>> held;
        {
            std::lock_guard lock(mutex_);
            // Takes the list under the lock and answers outside it, so handler threads that take
            // new requests meanwhile are not blocked. The minimal playlist begins with "#EXTM3U",
            // which the callers check.
            held.swap(held_);
        }
        for (auto& responder : held)
            responder->respond(200, {}, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n");
    }

private:
    net::HttpServer server_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<net::HttpResponder>> held_;
};

// A bare connection to the local server, for requests that no HTTP client would send.
class RawConnection {
public:
    explicit RawConnection(uint16_t port) {
        // The socket is made here and connected separately. The descriptor-exhaustion case relies
        // on this to hold a descriptor before the table is filled.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        port_ = port;
    }
    ~RawConnection() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connect() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port_);
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    // MSG_NOSIGNAL makes a write to a connection the server has closed return an error instead of
    // raising SIGPIPE in the test process.
    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    int fd() const { return fd_; }
    // Reads until the server closes; false when it was still open after the wait (the limit of a hung test, not a
    // measure of anything).
    bool readUntilClosed(std::string* received, int seconds = 10) {
        timeval tv{seconds, 0};
        // After the wait, recv fails with a timeout error, which returns false. A reset counts as
        // a close because the server may drop a connection that way.
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return errno == ECONNRESET;
            received->append(buffer, size_t(n));
        }
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

std::string statusOf(const std::string& reply) {
    // The first 12 bytes, such as "HTTP/1.1 200". When the server closed without answering, this
    // is empty, which the rows expect as "".
    return reply.substr(0, std::min<size_t>(12, reply.size()));
}

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::MainLoop::instance().reset();
        TVPlayerSDKSettings::reset();
        // ASSERT ends SetUp if the stream server did not start, and the segment error explains
        // why.
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        stream.installAsStreamService();
        useSettings([](TVPlayerSDKSettings& s) { s.localPort = 0; });
    }
    void TearDown() override {
        // The local server is stopped first, then the stream server, settings, clock and main loop
        // are reset.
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
        // Copies the current settings, applies the change and installs the result. A refused
        // install fails the test, but the ASSERT leaves only this helper.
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
        // mkdtemp fills in the XXXXXX. Web sits one level down, so the secret file beside it lies
        // outside the served folder.
        std::string pattern = (fs::temp_directory_path() / "ombra-web-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        webRoot = fs::path(pattern) / "Web";
        fs::create_directories(webRoot / "sub");
        std::ofstream(webRoot / "m3u8") << "%%VIDEOPATH%%";
        // Five known markers and one unknown marker, so the index test can see which ones are
        // filled in.
        std::ofstream(webRoot / "index.html") << "<p>%%COMPUTER_NAME%%|%%TIME%%|%%STORY%%|%%ALPHABET%%|%%QUACK%%|"
                                                 "%%UNKNOWN%%</p>";
        std::ofstream(fs::path(pattern) / "secret") << "not for clients";
        // "out" links to the temp folder that holds the secret, and "secret-link" links to the
        // secret itself. Both point outside Web.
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
    // Requires ffprobe on the path. timeout caps the whole run at 30 s, and "-read_intervals %+3"
    // reads three seconds from the start.
    std::string command = "timeout 30 ffprobe -v error -rw_timeout 5000000 -read_intervals %+3 -count_packets "
                          "-show_entries stream=codec_type,nb_read_packets "
                          "-of csv=p=0 '" +
                          url + "' 2>&1";
    // 2>&1 puts ffprobe's errors into the output that is shown when a check fails.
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
    // The clock stays at 1700000000.5 until it is set, so the first fetch's key must be for second
    // 1700000000, as checked below.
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
    // "%26key%3D" decodes to "&key=" inside the id, which upstream sees as "a b&key=evil". The
    // client's "stale" key must not reach upstream or the log.
    auto first = client.get(local("/m3u8?id=a%20b%26key%3Devil&version=3.0.0&rate=1000k&key=stale"));
    std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);
    EXPECT_NE(console.find("request coming!"), std::string::npos);
    EXPECT_EQ(console.find("stale"), std::string::npos) << console;
    EXPECT_EQ(console.find(TimeKey::keyForTime(1700000000)), std::string::npos) << console;
    // Moves to the next second, so the second fetch's key must be for 1700000001.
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
    // No new connection means the second request reused the first one's connection.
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

TEST_F(LocalServerTest, ARequestCannotForgeOrColourConsoleLines) {
    startLocal();
    bool wasOn = rt::logEnabled();
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    // The id carries a newline, an escape sequence, a carriage return and a two-byte control
    // character. The expected line below shows each of them escaped. The key "secret%0a" decodes
    // to 7 characters, so it is logged as a count only.
    auto reply = LoopbackClient::fetch(local("/m3u8?id=x%0aOrvRequestService::requestWithCommand:%20device_id%3DSPOOFED"
                                             "%1b%5b2J%0d%c2%9b&version=3.0.0&rate=1000k&key=secret%0a"));
    std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);
    EXPECT_EQ(reply.status, 200);
    auto lines = linesWith(console, "SPOOFED");
    // Exactly one line holds SPOOFED, which shows the encoded newline did not start a second
    // console line.
    ASSERT_EQ(lines.size(), 1u) << console;
    EXPECT_EQ(lines[0], "MyHTTPConnection::httpResponseForMethod: path = /m3u8?id=x\\nOrvRequestService::"
                        "requestWithCommand: device_id=SPOOFED\\x1b[2J\\r\\u009b&version=3.0.0&rate=1000k&"
                        "key=(7 characters)");
    EXPECT_EQ(console.find('\x1b'), std::string::npos);
    EXPECT_EQ(console.find('\r'), std::string::npos);
    EXPECT_EQ(console.find("secret"), std::string::npos);
    // Every line that mentions requestWithCommand must begin with MyHTTPConnection::, so no
    // request can produce a line that seems to come from elsewhere.
    for (const auto& line : linesWith(console, "requestWithCommand"))
        EXPECT_NE(line.rfind("MyHTTPConnection::", 0), std::string::npos) << line;
}

TEST_F(LocalServerTest, AFloodOfRequestsLogsABoundedNumberAndCountsTheRest) {
    auto clock = std::make_shared<rt::ManualClock>(1700000000.5);
    rt::Clock::install(clock);
    startLocal();
    constexpr size_t kBudget = MyHTTPConnection::kLoggedRequests;
    bool wasOn = rt::logEnabled();
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    LoopbackClient client;
    size_t served = 0;
    // Sends kBudget + 50 requests, with playlists at even i and the index page at odd i. Only the
    // first kBudget are logged, and the other 50 are counted.
    for (size_t i = 0; i < kBudget + 50; ++i)
        served += client.get(local(i % 2 ? "/index.html" : std::string("/m3u8") + kQuery)).status == 200;
    // One log period later the next request is logged again, and the count line for the 50 skipped
    // ones comes out.
    clock->set(clock->now() + MyHTTPConnection::kLogPeriod);
    served += client.get(local(std::string("/m3u8") + kQuery)).status == 200;
    std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);

    EXPECT_EQ(served, kBudget + 51) << "every request is served, logged or not";
    EXPECT_EQ(linesWith(console, "request coming!").size(), kBudget + 1);
    // Only playlist requests fetch and print key lines. With a budget of 20, the logged
    // even-indexed requests make 10, plus the final playlist, giving 11.
    EXPECT_EQ(linesWith(console, "CurrentTime is").size(), kBudget / 2 + 1) << "the fetch's key lines go with them";
    auto counted = linesWith(console, "requests went unlogged");
    ASSERT_EQ(counted.size(), 1u) << console;
    EXPECT_NE(counted[0].find(": 50 requests went unlogged"), std::string::npos) << counted[0];
}

TEST_F(LocalServerTest, ServesConcurrentClientsOnKeepAliveConnections) {
    startLocal();
    // 8 clients each send 15 requests. Reuse is counted from each client's second request, so 8 ×
    // 14 = 112 is expected.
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
    // Every request after a client's first must have travelled on that client's existing
    // connection.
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
        // Compares the status line of the raw reply, so the code comes from the server itself, not
        // from a client library.
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status));
        EXPECT_EQ(reply.find("not for clients"), std::string::npos);
        // Every reply carries the playlist content type, including the 404s.
        EXPECT_NE(reply.find("Content-Type: application/x-mpegURL"), std::string::npos);
    }
    // The two 200 rows are the only requests that fetched from upstream.
    EXPECT_EQ(stream.playlistHits().size(), 2u) << "only the two playlist requests went upstream";
}

TEST_F(LocalServerTest, IndexPageFillsItsMarkersAndRangesGetPartialContent) {
    auto clock = std::make_shared<rt::ManualClock>(1700000000.5);
    rt::Clock::install(clock);
    useOwnWebFolder();
    startLocal();

    auto whole = LoopbackClient::fetch(local("/index.html"));
    EXPECT_EQ(whole.status, 200);
    // With the clock pinned, both time markers become this text. The index test expects it in the
    // two places shown below.
    const std::string date = "2023-11-14 22:13:20 +0000";
    const std::string story = "<br/><br/>I'll tell you a story     <br/>About Jack a Nory;        <br/>And now my "
                              "story's begun; <br/>I'll tell you another     <br/>Of Jack and his brother,  <br/>And "
                              "now my story is done. <br/>";
    // Known markers are replaced, and %%UNKNOWN%% is left as written.
    EXPECT_EQ(whole.body, "<p>" + date + "|" + date + "|" + story + "|A|  QUACK  |%%UNKNOWN%%</p>");
    EXPECT_EQ(whole.header("Content-Type"), "application/x-mpegURL");

    LoopbackClient client;
    // Bytes 3 to 12 are the 10 bytes after "<p>", which are the first 10 characters of the date.
    // Content-Range gives the full body length as its total.
    auto part = client.get(local("/index.html"), {"Range: bytes=3-12"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, date.substr(0, 10));
    EXPECT_EQ(part.header("Content-Range"), "bytes 3-12/" + std::to_string(whole.body.size()));
    EXPECT_FALSE(part.header("Content-Type")) << "partial content goes out without the playlist type";
    auto beyond = client.get(local("/index.html"), {"Range: bytes=99999-"});
    // A start past the end gives the whole body with 200, not an error.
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
        {"not the key it expects",
         [&] {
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
        // The transfer itself succeeds, so the failure reaches the client as an HTTP status, not
        // as a broken connection.
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 502);
        EXPECT_TRUE(reply.body.empty());
        EXPECT_EQ(reply.header("Content-Type"), "application/x-mpegURL");
        if (stream.port() != 0) {
            ASSERT_FALSE(stream.playlistHits().empty());
            // The status upstream gave: 403 for the wrong key, 200 for the empty body, otherwise
            // the number in the case name.
            EXPECT_EQ(stream.playlistHits().back().status, std::string(c.name) == "not the key it expects" ? 403
                                                           : std::string(c.name) == "empty body"           ? 200
                                                                                                 : std::stoi(c.name));
        }
        // Undoes every case's arrangement, so the next case starts from a working upstream.
        stream.setPlaylistStatus(0);
        stream.setEmptyPlaylist(false);
        TVPlayerSDKSettings::install(saved);
    }
}

TEST_F(LocalServerTest, AStreamServiceRedirectIsAnswered502AndNeverFollowed) {
    // A stand-in stream service that answers every playlist with a redirect to wherever the row says.
    std::mutex mutex;
    std::string location;
    int asked = 0;
    // Answers every request with a 302 to the current location. The mutex guards both location and
    // asked, since handler threads read and write them.
    net::HttpServer redirector([&](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
        std::lock_guard lock(mutex);
        ++asked;
        responder->respond(302, {{"Location", location}});
    });
    ASSERT_TRUE(redirector.start());
    const std::string realService = "http://" + stream.authority();
    // Points the SDK's stream port at the redirector, so every playlist fetch gets the redirect.
    useSettings([&](TVPlayerSDKSettings& s) { s.streamPort = redirector.port(); });
    startLocal();
    const std::string self = "http://127.0.0.1:" + std::to_string(TVPlayerSDK::listeningPort());
    const std::string playlist = std::string("/m3u8") + kQuery;
    // Four targets: back into this server by address and by name, a relative path, and a real
    // playlist on the stream server.
    for (const std::string& target : {self + playlist, // back into this server: a loop
                                      "http://localhost:" + std::to_string(TVPlayerSDK::listeningPort()) + playlist,
                                      std::string(playlist),                   // the same service's own path
                                      realService + "/m3u8?id=cctv1&key=x"}) { // a real playlist elsewhere
        SCOPED_TRACE(target);
        {
            std::lock_guard lock(mutex);
            location = target;
            asked = 0;
        }
        auto reply = LoopbackClient::fetch(local(playlist));
        EXPECT_EQ(reply.status, 502);
        EXPECT_TRUE(reply.body.empty());
        std::lock_guard lock(mutex);
        // Exactly one request to the redirector shows the local server did not follow the
        // Location.
        EXPECT_EQ(asked, 1) << "the redirect was followed";
    }
    // The stream server saw no fetch, so not even the redirect to a real playlist was followed.
    EXPECT_TRUE(stream.playlistHits().empty());
}

TEST_F(LocalServerTest, AFloodOfIdleConnectionsLeavesThePlayersRequestAnswered) {
    startLocal();
    constexpr size_t kBound = TVPlayerSDKLimits::kMaxLocalConnections;
    // 300 idle connections, well past kBound. The server must keep at most kBound of them open.
    constexpr size_t kFlood = 300;
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (size_t i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<RawConnection>(TVPlayerSDK::listeningPort()));
        ASSERT_TRUE(flood.back()->connect()) << i;
    }
    auto stillOpen = [](const RawConnection& c) {
        char byte;
        // A one-byte non-blocking read that would block means the connection is open with nothing
        // to read. A close, a reset or received data all count as not open.
        ssize_t n = ::recv(c.fd(), &byte, 1, MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    };
    auto openCount = [&] {
        return size_t(std::count_if(flood.begin(), flood.end(), [&](const auto& c) { return stillOpen(*c); }));
    };
    // The server takes the whole queue in a moment; the wait only guards against a hang.
    for (int i = 0; i < 500 && openCount() > kBound; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(openCount(), kBound);
    // The server drops the oldest idle connections first: the first one opened is closed, and the
    // last one is still open.
    EXPECT_FALSE(stillOpen(*flood.front())) << "the connection that waited longest goes first";
    EXPECT_TRUE(stillOpen(*flood.back()));

    auto reply = LoopbackClient::fetch(local(std::string("/m3u8") + kQuery));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.rfind("#EXTM3U", 0), 0u) << reply.body;
    // Serving the player's request closed at least one more idle connection.
    EXPECT_LE(openCount(), kBound - 1) << "the player's connection took an idle one's place";
}

TEST_F(LocalServerTest, RestartsRebindTheSamePortAndAFailedStartIsReported) {
    startLocal();
    uint16_t port = TVPlayerSDK::listeningPort();
    // Pins the port just used, so the restarts below must bind the same number.
    useSettings([&](TVPlayerSDKSettings& s) { s.localPort = port; });
    auto& manager = TVPlayerSDKManage::sharedInstance();
    // Twice in a row: the old server's port is free again at once and exactly one server answers.
    ASSERT_TRUE(manager.startPlayWebServer());
    // A second start in a row must also succeed, which means the first server released the port at
    // once.
    ASSERT_TRUE(manager.startPlayWebServer());
    EXPECT_EQ(TVPlayerSDK::listeningPort(), port);
    EXPECT_EQ(TVPlayerSDKManage::localHost(), "localhost:" + std::to_string(port));
    EXPECT_EQ(LoopbackClient::fetch(local(std::string("/m3u8") + kQuery)).status, 200);
    // The server answers on loopback only, so no other local address reaches it.
    for (const auto& address : LoopbackClient::nonLoopbackAddresses())
        EXPECT_FALSE(LoopbackClient::canConnect(address, port)) << address;

    manager.stopPlayWebServer();
    EXPECT_FALSE(TVPlayerSDK::isServing());
    EXPECT_FALSE(LoopbackClient::canConnect("127.0.0.1", port));

    // Someone else holds the port: the start fails, says so, and the library's answer is still "200".
    net::HttpServer squatter;
    // The squatter takes the pinned port, so the next start cannot bind it.
    ASSERT_TRUE(squatter.start(port));
    EXPECT_FALSE(manager.startPlayWebServer());
    EXPECT_FALSE(TVPlayerSDK::isServing());
    EXPECT_FALSE(TVPlayerSDK::lastStartError().empty());
    // httpStart() answers "200" even while the server failed to start. This case pins that
    // behaviour.
    EXPECT_EQ(manager.playHttp->httpStart(), "200");
    squatter.stop();
    EXPECT_TRUE(manager.startPlayWebServer());
    // A successful start clears the earlier error.
    EXPECT_TRUE(TVPlayerSDK::lastStartError().empty());
}

} // namespace

namespace {

// How the local server holds up against slow stream services, idle or greedy clients, a full descriptor table and
// pages on other origins. Each case starts its own server on short time-outs.
TEST_F(LocalServerTest, RobustnessCases) {
    useOwnWebFolder();
    useSettings([](TVPlayerSDKSettings& s) {
        // Short idle and request time-outs let the time-out rows finish in well under a second
        // each.
        s.idleTimeout = 0.3;
        s.requestTimeout = 0.3;
        s.fetchTimeout = 60; // a fetch never ends by itself while a case runs
    });
    // Saved after the short time-outs are applied. The loop at the end reinstalls it after every
    // case.
    const TVPlayerSDKSettings initial = TVPlayerSDKSettings::current();
    auto& manager = TVPlayerSDKManage::sharedInstance();
    auto port = [] { return TVPlayerSDK::listeningPort(); };
    const std::string playlist = std::string("/m3u8") + kQuery;
    // Starts the slow upstream and points the stream port at it. Its ASSERTs leave only this
    // lambda.
    auto pointAt = [&](SlowUpstream& slow) {
        uint16_t slowPort = slow.start();
        ASSERT_NE(slowPort, 0);
        useSettings([&](TVPlayerSDKSettings& s) { s.streamPort = slowPort; });
    };
    auto exchange = [&](const std::string& head) { return LoopbackClient::rawExchange(port(), head); };

    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"stop and restart during a slow fetch return at once",
         [&] {
             SlowUpstream slow;
             pointAt(slow);
             startLocal();
             LoopbackClient::Reply reply;
             std::thread client([&] { reply = LoopbackClient::fetch(local(playlist)); });
             // Waits until the fetch has reached upstream and is held there before the restart and
             // stop.
             ASSERT_TRUE(slow.waitHeld(1));
             auto stopped = std::async(std::launch::async, [&] {
                 // A restart followed by a stop while a fetch is still hanging.
                 manager.startPlayWebServer();
                 manager.stopPlayWebServer();
             });
             // The upstream never answers and the fetch would wait a minute: a stop that waited for it would not
             // be back within this bound.
             EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
             // The fetch was still held when the stop returned, so the stop did not wait for it.
             EXPECT_EQ(slow.held(), 1u) << "the stop came back before the upstream answered";
             client.join();
             // The server was stopped, so the client gets no 200.
             EXPECT_NE(reply.status, 200);
             slow.releaseAll();
         }},
        {"more slow fetches than threads leave an index page fast",
         [&] {
             SlowUpstream slow;
             pointAt(slow);
             startLocal();
             // Twelve hanging fetches are three times the server's threads, yet the index page
             // below must still be answered.
             constexpr int kSlow = 12; // the server runs four threads
             std::atomic<int> served{0};
             std::vector<std::thread> clients;
             for (int i = 0; i < kSlow; ++i)
                 clients.emplace_back([&] {
                     auto reply = LoopbackClient::fetch(local(playlist));
                     if (reply.status == 200 && reply.body.rfind("#EXTM3U", 0) == 0)
                         ++served;
                 });
             ASSERT_TRUE(slow.waitHeld(kSlow));
             auto index = LoopbackClient::fetch(local("/index.html"));
             EXPECT_EQ(index.status, 200);
             EXPECT_NE(index.body.find("QUACK"), std::string::npos);
             // All twelve fetches were still held while the index page was served.
             EXPECT_EQ(slow.held(), size_t(kSlow)) << "every fetch was still waiting";
             slow.releaseAll();
             for (auto& c : clients)
                 c.join();
             // Once released, every held fetch finishes with a playlist.
             EXPECT_EQ(served.load(), kSlow);
         }},
        {"idle and half-sent connections are closed by their time-outs",
         [&] {
             startLocal();
             struct Row {
                 const char* name;
                 std::string bytes;
                 const char* status; // of a reply before the close, or empty
             } rows[] = {
                 {"nothing sent", "", ""},
                 {"half a head", "GET /index.html HTTP/1.1\r\nHo", ""},
                 {"idle after a reply", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200"},
             };
             for (const auto& row : rows) {
                 SCOPED_TRACE(row.name);
                 RawConnection connection(port());
                 ASSERT_TRUE(connection.connect());
                 connection.send(row.bytes);
                 std::string received;
                 // Each row must be closed within 10 s, and the idle time-out is 0.3 s.
                 EXPECT_TRUE(connection.readUntilClosed(&received));
                 // Only the row with a full head gets a reply before the close.
                 EXPECT_EQ(statusOf(received), row.status);
             }
             // A head trickled a byte at a time, each well within the idle time-out, is cut off by the request
             // time-out long before it is whole.
             RawConnection trickle(port());
             ASSERT_TRUE(trickle.connect());
             const std::string head = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: yes\r\n\r\n";
             std::atomic<size_t> sent{0};
             std::thread sender([&] {
                 for (char c : head) {
                     if (::send(trickle.fd(), &c, 1, MSG_NOSIGNAL) != 1)
                         return;
                     ++sent;
                     std::this_thread::sleep_for(100ms);
                 }
             });
             std::string received;
             EXPECT_TRUE(trickle.readUntilClosed(&received));
             sender.join();
             // The head is about 60 bytes at 100 ms each, about 6 s in all. The 0.3 s request
             // time-out closes the connection after only a few bytes.
             EXPECT_LT(sent.load(), head.size());
             EXPECT_EQ(received, "");
         }},
        {"descriptor exhaustion does not spin the accept loop",
         [&] {
             startLocal();
             RawConnection connection(port()); // its descriptor is taken before the table fills
             rlimit old{};
             ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
             rlimit lowered = old;
             // Caps the soft limit at 1024, so the dup loop below fills the table quickly.
             lowered.rlim_cur = std::min<rlim_t>(old.rlim_cur, 1024);
             ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
             std::vector<int> fillers;
             // Duplicates stderr until no descriptor is left.
             for (int fd; (fd = ::dup(2)) >= 0;)
                 fillers.push_back(fd);
             rusage before{}, after{};
             ::getrusage(RUSAGE_SELF, &before);
             // The kernel completes the connect through the listen backlog even though the server
             // cannot accept it yet.
             bool connected = connection.connect(); // queued by the system; the server cannot take it
             std::this_thread::sleep_for(1s);
             ::getrusage(RUSAGE_SELF, &after);
             for (int fd : fillers)
                 ::close(fd);
             ::setrlimit(RLIMIT_NOFILE, &old);
             ASSERT_TRUE(connected);
             auto cpu = [](const rusage& u) {
                 // CPU seconds used by the process, user plus system time.
                 return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                        double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
             };
             // A loop that retried at once would burn that second on a core, or most of it on a busy machine.
             EXPECT_LT(cpu(after) - cpu(before), 0.1) << "the accept loop spun";
             // Once descriptors are free again the waiting connection is served.
             connection.send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
             std::string received;
             EXPECT_TRUE(connection.readUntilClosed(&received));
             EXPECT_EQ(statusOf(received), "HTTP/1.1 200");
         }},
        {"oversize bodies, heads and playlists are refused",
         [&] {
             // A 64-byte limit that the stream server's playlist exceeds.
             useSettings([](TVPlayerSDKSettings& s) { s.maxPlaylistBytes = 64; });
             startLocal();
             const std::string host = "Host: 127.0.0.1\r\nConnection: close\r\n";
             struct Row {
                 std::string request;
                 const char* status;
             } rows[] = {
                 {"POST /m3u8" + std::string(kQuery) + " HTTP/1.1\r\n" + host + "Content-Length: 1\r\n\r\nx",
                  "HTTP/1.1 413"},
                 {"GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\n\r\n", "HTTP/1.1 413"},
                 {"GET /index.html HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'b') + "\r\n\r\n",
                  "HTTP/1.1 431"},
                 // The stand-in's playlist is longer than the 64 bytes allowed here.
                 {"GET " + playlist + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 502"},
                 {"GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", "HTTP/1.1 200"},
             };
             for (const auto& row : rows) {
                 SCOPED_TRACE(row.request.substr(0, 60));
                 EXPECT_EQ(statusOf(exchange(row.request)), row.status);
             }
             // Only the playlist row reached upstream, and it was refused for its size afterwards.
             EXPECT_EQ(stream.playlistHits().size(), 1u) << "only the playlist row went upstream";
         }},
        {"the query arrives as it was sent",
         [&] {
             startLocal();
             // The query is forwarded byte for byte. The id decodes to "a b+c" because "+" decodes
             // as a space and "%2B" as "+".
             auto reply = LoopbackClient::fetch(local("/m3u8?id=a+b%2Bc&version=3.0.0&rate=1000k&key="));
             EXPECT_EQ(reply.status, 200);
             auto hits = stream.playlistHits();
             ASSERT_EQ(hits.size(), 1u);
             EXPECT_EQ(hits[0].query.rfind("id=a+b%2Bc&version=3.0.0&rate=1000k&key=", 0), 0u) << hits[0].query;
             EXPECT_EQ(hits[0].id, "a b+c");
             EXPECT_TRUE(hits[0].keyValid);
             // A query that is not well formed goes nowhere.
             for (const char* query : {"?id=%zz&key=", "?id=a%2", "?id=a\"b&key="}) {
                 SCOPED_TRACE(query);
                 std::string request =
                     "GET /m3u8" + std::string(query) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
                 EXPECT_EQ(statusOf(exchange(request)), "HTTP/1.1 400");
             }
             // The malformed queries added no upstream fetch.
             EXPECT_EQ(stream.playlistHits().size(), 1u);
         }},
        {"a Host other than this server's loopback name gets 421",
         [&] {
             startLocal();
             const std::string p = std::to_string(port());
             // A port number that differs from the real one, so the localhost row with it must be
             // refused.
             const std::string other = std::to_string(port() == 1 ? 2 : 1);
             struct Row {
                 std::string headers;
                 const char* status;
             } rows[] = {
                 {"Host: 127.0.0.1\r\n", "HTTP/1.1 200"},
                 {"Host: localhost:" + p + "\r\n", "HTTP/1.1 200"},
                 {"Host: [::1]:" + p + "\r\n", "HTTP/1.1 200"},
                 {"Host: LocalHost\r\n", "HTTP/1.1 200"},
                 {"Host: evil.example\r\n", "HTTP/1.1 421"},
                 {"Host: evil.example:" + p + "\r\n", "HTTP/1.1 421"},
                 {"Host: 127.0.0.1.evil.example\r\n", "HTTP/1.1 421"},
                 {"Host: localhost:" + other + "\r\n", "HTTP/1.1 421"},
                 {"Host: 127.0.0.1\r\nHost: evil.example\r\n", "HTTP/1.1 421"},
                 {"", "HTTP/1.1 421"},
             };
             size_t accepted = 0;
             for (const auto& row : rows) {
                 SCOPED_TRACE(row.headers);
                 std::string request = "GET " + playlist + " HTTP/1.1\r\n" + row.headers + "Connection: close\r\n\r\n";
                 std::string reply = exchange(request);
                 EXPECT_EQ(statusOf(reply), row.status);
                 if (std::string(row.status) == "HTTP/1.1 200")
                     ++accepted;
             }
             // Only the rows that got 200 may have fetched from upstream.
             EXPECT_EQ(stream.playlistHits().size(), accepted) << "a refused request fetches nothing";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        // Stops the server, reinstalls the saved settings and clears the hits, so each case starts
        // its own server from the same state.
        manager.stopPlayWebServer();
        TVPlayerSDKSettings::install(initial);
        stream.clearHits();
    }
}

} // namespace
