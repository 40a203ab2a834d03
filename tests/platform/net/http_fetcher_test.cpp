#include "platform/net/HttpFetcher.h"
#include "platform/net/HttpServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A fetcher on an I/O context with two threads of its own, as a server runs it.
class HttpFetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        fetcher = net::HttpFetcher::create(context);
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([this] { context.run(); });
    }
    void TearDown() override {
        fetcher->shutdown();
        fetcher.reset();
        work.reset();
        for (auto& t : threads)
            t.join();
    }

    net::HttpFetcher::Result fetch(const std::string& url, net::HttpFetcher::Limits limits = {}) {
        std::promise<net::HttpFetcher::Result> promise;
        auto future = promise.get_future();
        fetcher->get(url, limits, [&](net::HttpFetcher::Result result) { promise.set_value(std::move(result)); });
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << "a fetch never ended";
        return future.get();
    }

    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    std::vector<std::thread> threads;
    std::shared_ptr<net::HttpFetcher> fetcher;
};

// Answers by path; "/hold" keeps its responder until released.
struct Upstream {
    Upstream() {
        server.setHandler([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
            std::lock_guard lock(mutex);
            connections.push_back(request.connectionId);
            if (request.path == "/hold")
                return held.push_back(responder);
            if (request.path == "/moved")
                return (void)responder->respond(302, {{"Location", "/ok"}});
            if (request.path == "/far")
                return (void)responder->respond(301, {{"Location", base() + "/ok?q=1"}});
            if (request.path == "/elsewhere")
                return (void)responder->respond(302, {{"Location", "file:///etc/hostname"}});
            if (request.path == "/loop")
                return (void)responder->respond(302, {{"Location", "/loop"}});
            if (request.path == "/cut")
                return (void)responder->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhalf");
            if (request.path == "/big")
                return (void)responder->respond(200, {}, std::string(5000, 'b'));
            responder->respond(request.path == "/ok" ? 200 : 404, {}, "body of " + request.target);
        });
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

    net::HttpServer server;
    std::mutex mutex;
    std::vector<uint64_t> connections;
    std::vector<std::shared_ptr<net::HttpResponder>> held;
};

TEST_F(HttpFetcherTest, FetchesFollowsHttpRedirectsAndEndsEveryFailureWithAnError) {
    Upstream upstream;
    net::HttpServer::Options options;
    ASSERT_TRUE(upstream.server.start(options));
    std::string base = upstream.base();
    net::HttpFetcher::Limits limits;
    limits.timeout = 0.3;
    limits.maxBodyBytes = 4096;

    struct Case {
        std::string url;
        bool transportOk;
        long status;
        std::string body;
        bool tooLarge = false;
        int maxRedirects = 5;
    } cases[] = {
        {base + "/ok", true, 200, "body of /ok"},
        {base + "/ok?id=a+b%2Bc&x", true, 200, "body of /ok?id=a+b%2Bc&x"}, // the target goes out as written
        {base + "/missing", true, 404, "body of /missing"},
        {base + "/moved", true, 200, "body of /ok"},
        {base + "/far", true, 200, "body of /ok?q=1"},
        {base + "/moved", true, 302, "", false, 0}, // told to follow none: the redirect is the reply
        {base + "/far", true, 301, "", false, 0},
        {base + "/elsewhere", false, 0, ""}, // a redirect may not leave http
        {base + "/loop", false, 0, ""},
        {base + "/cut", false, 0, ""},
        {base + "/big", false, 0, "", true}, // past the body limit
        {base + "/hold", false, 0, ""},      // past the time-out
        {"http://127.0.0.1:1/ok", false, 0, ""},
        {"https://127.0.0.1/", false, 0, ""},
        {"file:///etc/hostname", false, 0, ""},
        {base + "/a b", false, 0, ""}, // nothing that would split the request line
        {base + "/a\r\nX: y", false, 0, ""},
        {"http://user@127.0.0.1/", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " following " + std::to_string(c.maxRedirects));
        limits.maxRedirects = c.maxRedirects;
        auto result = fetch(c.url, limits);
        EXPECT_EQ(result.transportOk, c.transportOk) << result.error;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.tooLarge, c.tooLarge);
        EXPECT_EQ(result.ok(), c.status == 200);
        EXPECT_EQ(result.error.empty(), c.transportOk);
    }
    EXPECT_EQ(fetcher->inFlight(), 0u);
}

TEST_F(HttpFetcherTest, KeepsConnectionsAliveAndRetriesOneTheServerClosedMeanwhile) {
    Upstream upstream;
    net::HttpServer::Options options;
    options.idleTimeout = 0.2; // the upstream drops idle connections quickly
    ASSERT_TRUE(upstream.server.start(options));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetch(upstream.base() + "/ok").status, 200);
    std::this_thread::sleep_for(500ms); // the kept connection is closed by the upstream now
    auto afterIdle = fetch(upstream.base() + "/ok");
    EXPECT_EQ(afterIdle.status, 200) << afterIdle.error;

    std::lock_guard lock(upstream.mutex);
    ASSERT_EQ(upstream.connections.size(), 4u);
    EXPECT_EQ(upstream.connections[1], upstream.connections[0]);
    EXPECT_EQ(upstream.connections[2], upstream.connections[0]);
    EXPECT_NE(upstream.connections[3], upstream.connections[0]);
}

// A kept connection that fails is never handed out again, and a request the upstream drops on a kept connection
// is sent once more on a fresh one, and only once: each case ends with a reply or an error, never a wait.
TEST_F(HttpFetcherTest, KeptConnectionsThatFailAreRetriedOnceOrDropped) {
    // Answers "/ok" on a connection's first request; what it does with later requests on the same connection, and
    // with every request once "dropAll" is set, is the case's choice.
    struct Flaky {
        net::HttpServer server;
        std::mutex mutex;
        std::vector<uint64_t> connections;
        std::unordered_map<uint64_t, int> seen;
        bool dropLater = false; // later requests on a connection are read and the connection closed unanswered
        bool dropAll = false;
    } flaky;
    flaky.server.setHandler([&flaky](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        std::unique_lock lock(flaky.mutex);
        flaky.connections.push_back(request.connectionId);
        int nth = ++flaky.seen[request.connectionId];
        bool drop = flaky.dropAll || (flaky.dropLater && nth > 1);
        lock.unlock();
        if (drop)
            return (void)responder->close();
        if (request.path == "/cut")
            return (void)responder->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhalf");
        if (request.path == "/big")
            return (void)responder->respond(200, {}, std::string(5000, 'b'));
        if (request.path == "/close")
            return (void)responder->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nlast");
        responder->respond(200, {}, "body of " + request.target);
    });
    ASSERT_TRUE(flaky.server.start());
    const std::string base = "http://127.0.0.1:" + std::to_string(flaky.server.port());
    net::HttpFetcher::Limits limits;
    limits.timeout = 2;
    limits.maxBodyBytes = 4096;

    struct Case {
        const char* name;
        bool dropLater, dropAll;
        const char* first; // path fetched first, on a fresh or kept connection
        bool firstOk;
        bool secondOk;       // the fetch of "/ok" that follows
        size_t requests;     // the upstream saw this many in all
        bool sameConnection; // the last request went on the first request's connection
    } cases[] = {
        // The upstream drops the second request on the kept connection: one more try on a new one succeeds.
        {"dropped on a kept connection", true, false, "/ok", true, true, 3, false},
        // It drops every request from then on: the single retry fails too, and the fetch ends with an error.
        {"dropped again on the fresh one", false, false, "/ok", true, false, 3, false},
        // After a reply cut short, too large, or ending the connection, the next fetch opens a new connection.
        {"after a reply cut short", false, false, "/cut", false, true, 2, false},
        {"after a reply past the limit", false, false, "/big", false, true, 2, false},
        {"after Connection: close", false, false, "/close", true, true, 2, false},
        {"a clean reply is reused", false, false, "/ok", true, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fetcher each case, so no kept connection crosses from one case to the next.
        fetcher->shutdown();
        fetcher = net::HttpFetcher::create(context);
        {
            std::lock_guard lock(flaky.mutex);
            flaky.connections.clear();
            flaky.seen.clear();
            flaky.dropLater = c.dropLater;
            flaky.dropAll = false;
        }
        auto first = fetch(base + c.first, limits);
        EXPECT_EQ(first.ok(), c.firstOk) << first.error;
        if (!c.dropLater && !c.secondOk) {
            std::lock_guard lock(flaky.mutex);
            flaky.dropAll = true;
        }
        auto second = fetch(base + "/ok", limits);
        EXPECT_EQ(second.ok(), c.secondOk) << second.error;
        EXPECT_EQ(second.error.empty(), c.secondOk);
        if (c.secondOk)
            EXPECT_EQ(second.body, "body of /ok");
        EXPECT_EQ(fetcher->inFlight(), 0u);
        std::lock_guard lock(flaky.mutex);
        ASSERT_EQ(flaky.connections.size(), c.requests);
        EXPECT_EQ(flaky.connections.back() == flaky.connections.front(), c.sameConnection);
    }
}

TEST_F(HttpFetcherTest, ShutdownEndsFetchesInFlightAtOnceAndRefusesLaterOnes) {
    Upstream upstream;
    ASSERT_TRUE(upstream.server.start());
    net::HttpFetcher::Limits limits;
    limits.timeout = 60;
    constexpr int kFetches = 5;
    std::vector<std::promise<net::HttpFetcher::Result>> promises(kFetches);
    for (auto& promise : promises)
        fetcher->get(upstream.base() + "/hold", limits,
                     [&promise](net::HttpFetcher::Result result) { promise.set_value(std::move(result)); });
    for (int i = 0; i < 500; ++i) {
        std::lock_guard lock(upstream.mutex);
        if (upstream.held.size() == kFetches)
            break;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(fetcher->inFlight(), size_t(kFetches));

    fetcher->shutdown();
    for (auto& promise : promises) {
        auto future = promise.get_future();
        // Well before the upstream answers (it never does here) or the minute runs out.
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
        auto result = future.get();
        EXPECT_FALSE(result.transportOk);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_EQ(fetcher->inFlight(), 0u);
    auto later = fetch(upstream.base() + "/ok");
    EXPECT_FALSE(later.transportOk);
}

} // namespace
