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
    } cases[] = {
        {base + "/ok", true, 200, "body of /ok"},
        {base + "/ok?id=a+b%2Bc&x", true, 200, "body of /ok?id=a+b%2Bc&x"}, // the target goes out as written
        {base + "/missing", true, 404, "body of /missing"},
        {base + "/moved", true, 200, "body of /ok"},
        {base + "/far", true, 200, "body of /ok?q=1"},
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
        SCOPED_TRACE(c.url);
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
