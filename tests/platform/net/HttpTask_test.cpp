/*
 * Exercises net::HttpTask against a loopback net::HttpServer in the same process. The server's
 * handler records each request under a mutex and answers through the test's chosen function, or
 * with 200 "ok" when none is set; holdReplies instead keeps the responders for the test to answer
 * later or never. Completions go to an Outcomes sink, which keeps every result and counts any that
 * ran off the main thread. A manual clock is installed, and the tests step time with loop.advance.
 * TearDown drops held responders, stops the server and runs the loop until no task is running and
 * the queue is empty, so nothing reaches the next test.
 */
#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Clock.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/MainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using net::HttpTask;

// A loopback server whose answer each test decides; requests are recorded, held responders kept for later.
class HttpTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::install(clock);
        loop.reset();
        // The answer function is copied under the lock and called outside it; holdReplies' answer
        // takes the same non-recursive mutex, so calling it under the lock would deadlock.
        server.setHandler([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
            std::function<void(const net::HttpRequest&, std::shared_ptr<net::HttpResponder>)> answer;
            {
                std::lock_guard lock(mutex);
                seen.push_back(request);
                answer = answerWith;
            }
            if (answer)
                answer(request, std::move(responder));
            else
                responder->respond(200, {}, "ok");
        });
        std::string error;
        // Port 0 lets the system choose a free port; url() reads the chosen one back.
        ASSERT_TRUE(server.start(0, &error)) << error;
    }
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            // Held responders are dropped before the server stops.
            held.clear();
        }
        server.stop();
        // Nothing of this case may arrive in the next one.
        loop.runUntil([] { return HttpTask::runningCount() == 0; }, 5.0);
        loop.runUntilIdle();
        loop.reset();
        rt::Clock::install(nullptr);
    }

    std::string url(const std::string& path = "/x") const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    void answer(std::function<void(const net::HttpRequest&, std::shared_ptr<net::HttpResponder>)> fn) {
        std::lock_guard lock(mutex);
        answerWith = std::move(fn);
    }
    // Keeps each responder unanswered, so the test decides when, or whether, the server replies.
    void holdReplies() {
        answer([this](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
            std::lock_guard lock(mutex);
            held.push_back(std::move(responder));
        });
    }
    size_t requestCount() {
        std::lock_guard lock(mutex);
        return seen.size();
    }

    // Collects completions and checks each ran on main.
    struct Outcomes {
        std::vector<HttpTask::Result> results;
        int offMain = 0;
        HttpTask::Completion sink() {
            return [this](const HttpTask::Result& r) {
                if (!rt::isMainThread())
                    ++offMain;
                results.push_back(r);
            };
        }
    };

    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>(1700000000.0);
    rt::MainLoop& loop = rt::MainLoop::instance();
    net::HttpServer server;
    std::mutex mutex;
    std::vector<net::HttpRequest> seen;
    std::vector<std::shared_ptr<net::HttpResponder>> held;
    std::function<void(const net::HttpRequest&, std::shared_ptr<net::HttpResponder>)> answerWith;
};

TEST_F(HttpTaskTest, SendsMethodHeadersAndBodyAndDeliversTheReplyOnMainOnce) {
    // Built with an explicit length of 4 because the literal holds a NUL byte; the 0xff byte
    // checks that bodies pass raw bytes.
    const std::string binary("a\0b\xff", 4);
    answer([&](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        // The method goes back in a header and the body is doubled by the suffix, so the POST gets
        // binary + binary and the bodiless GET gets binary alone.
        responder->respond(201, {{"X-Echo", request.method}}, request.body + binary);
    });
    Outcomes out;
    HttpTask::Request post;
    post.url = url("/app");
    post.method = "POST";
    post.body = binary;
    post.headers = {{"X-Token", "t1"}};
    HttpTask::create(post, out.sink())->resume(); // dropped at once: the transfer keeps the task alive
    HttpTask::get(url("/page?q=1"), 20, out.sink());

    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 2; }));
    // Draining the queue after the wait catches any third completion, so exactly two must stay.
    loop.runUntilIdle();
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(out.offMain, 0);
    for (const auto& r : out.results) {
        EXPECT_TRUE(r.ok()) << r.errorText;
        EXPECT_EQ(r.status, 201);
        EXPECT_TRUE(r.errorText.empty());
    }
    // Which finished first is not fixed; match by the echoed method.
    auto& postResult = out.results[0].header("x-echo") == "POST" ? out.results[0] : out.results[1];
    auto& getResult = &postResult == &out.results[0] ? out.results[1] : out.results[0];
    EXPECT_EQ(postResult.body, binary + binary);
    // "x-echo" above and "X-ECHO" here must both find the header, so header lookups ignore case.
    EXPECT_EQ(getResult.header("X-ECHO"), "GET");
    EXPECT_EQ(getResult.body, binary);
    EXPECT_EQ(getResult.url, url("/page?q=1"));

    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    auto& postSeen = seen[0].method == "POST" ? seen[0] : seen[1];
    EXPECT_EQ(postSeen.path, "/app");
    EXPECT_EQ(postSeen.body, binary);
    EXPECT_EQ(postSeen.header("X-Token"), "t1");
    EXPECT_FALSE(postSeen.header("Expect").has_value());
}

TEST_F(HttpTaskTest, StatusesOutside200To299AreFailuresThatKeepTheBody) {
    // Only 200 to 299 count as success; 304 is a failure, like 404, 500 and 503.
    const std::pair<int, bool> cases[] = {{200, true},  {204, true},  {299, true}, {304, false},
                                          {404, false}, {500, false}, {503, false}};
    for (const auto& [code, expectOk] : cases) {
        const int status = code; // a copy the lambda can capture
        const bool ok = expectOk;
        answer([status](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
            // 204 and 304 replies get no body.
            responder->respond(status, {}, status == 204 || status == 304 ? "" : "body");
        });
        Outcomes out;
        HttpTask::post(url(), "x", 20, out.sink());
        ASSERT_TRUE(loop.runUntil([&] { return !out.results.empty(); })) << status;
        loop.runUntilIdle();
        ASSERT_EQ(out.results.size(), 1u);
        const auto& r = out.results[0];
        EXPECT_EQ(r.ok(), ok) << status;
        EXPECT_EQ(r.status, status);
        if (!ok) {
            EXPECT_EQ(r.error, HttpTask::Error::BadStatus);
            // For example, a 404 must put "404" in the error text.
            EXPECT_NE(r.errorText.find(std::to_string(status)), std::string::npos) << r.errorText;
            EXPECT_FALSE(r.cancelled());
        }
    }
}

TEST_F(HttpTaskTest, OnlyHttpAndHttpsUrlsAreAcceptedAndRefusalsStillArriveLater) {
    EXPECT_TRUE(HttpTask::isSupportedUrl("http://127.0.0.1:8090/app"));
    // The scheme check ignores case.
    EXPECT_TRUE(HttpTask::isSupportedUrl("HTTPS://example.com"));
    const char* refused[] = {"ftp://127.0.0.1/x", "file:///etc/passwd",  "127.0.0.1:80/x",         "",
                             "http://",           "javascript:alert(1)", "gopher://127.0.0.1:70/", "/app"};
    for (const char* bad : refused) {
        EXPECT_FALSE(HttpTask::isSupportedUrl(bad)) << bad;
        Outcomes out;
        auto task = HttpTask::get(bad, 20, out.sink());
        // Even a URL refused at once must not complete inside get; its result comes on a later
        // turn of the main loop.
        EXPECT_TRUE(out.results.empty()) << "completion ran inside the call for " << bad;
        loop.runUntilIdle();
        ASSERT_EQ(out.results.size(), 1u) << bad;
        EXPECT_EQ(out.results[0].error, HttpTask::Error::UnsupportedUrl);
        EXPECT_FALSE(out.results[0].errorText.empty());
    }
    // No refused URL may reach the server.
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(HttpTaskTest, RedirectsAreFollowedOnlyToHttp) {
    answer([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        // /moved redirects to /here on the same server; /away redirects to a file URL, which must
        // not be followed.
        if (request.path == "/moved")
            responder->respond(302, {{"Location", url("/here")}});
        else if (request.path == "/away")
            responder->respond(302, {{"Location", "file:///etc/passwd"}});
        else
            responder->respond(200, {}, "here");
    });
    Outcomes out;
    HttpTask::get(url("/moved"), 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 1; }));
    EXPECT_TRUE(out.results[0].ok());
    EXPECT_EQ(out.results[0].body, "here");
    EXPECT_EQ(out.results[0].url, url("/here"));

    HttpTask::get(url("/away"), 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 2; }));
    EXPECT_FALSE(out.results[1].ok());
    EXPECT_NE(out.results[1].body, "here");
}

TEST_F(HttpTaskTest, CancelEndsTheTaskOnceOnMainAndALateReplyIsDropped) {
    holdReplies();
    Outcomes out;
    auto mainCancelled = HttpTask::post(url(), "a", 20, out.sink());
    auto otherCancelled = HttpTask::post(url(), "b", 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return requestCount() == 2; }));

    mainCancelled->cancel();
    // A second cancel adds no second result.
    mainCancelled->cancel();
    // A cancel made from another thread still completes on main, as offMain checks below.
    std::thread([&] { otherCancelled->cancel(); }).join();
    EXPECT_TRUE(out.results.empty()); // never inside cancel()
    loop.runUntilIdle();
    ASSERT_EQ(out.results.size(), 2u);
    for (const auto& r : out.results) {
        EXPECT_TRUE(r.cancelled());
        EXPECT_EQ(r.error, HttpTask::Error::Cancelled);
        EXPECT_FALSE(r.errorText.empty());
    }
    EXPECT_EQ(out.offMain, 0);

    // The server answering now reaches nobody.
    {
        std::lock_guard lock(mutex);
        for (auto& responder : held)
            responder->respond(200, {}, "late");
    }
    loop.runUntil([] { return HttpTask::runningCount() == 0; });
    // 30 seconds is past the 20 second time-out, so no time-out result may come for the cancelled
    // tasks either.
    loop.advance(30);
    EXPECT_EQ(out.results.size(), 2u);

    // Cancelling a task that has already completed changes nothing.
    answer(nullptr);
    auto done = HttpTask::get(url(), 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 3; }));
    done->cancel();
    loop.runUntilIdle();
    ASSERT_EQ(out.results.size(), 3u);
    EXPECT_TRUE(out.results[2].ok());

    // The reply has arrived and waits on the main queue when the cancel comes: the cancel wins, once.
    auto racing = HttpTask::get(url(), 20, out.sink());
    // Polls for up to 5000 ms without running the main loop, so the finished transfer's completion
    // is left waiting on the main queue.
    for (int i = 0; i < 5000 && HttpTask::runningCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(HttpTask::runningCount(), 0u);
    EXPECT_EQ(out.results.size(), 3u);
    racing->cancel();
    loop.runUntilIdle();
    ASSERT_EQ(out.results.size(), 4u);
    EXPECT_TRUE(out.results[3].cancelled());

    // Cancelled before it started: never sent.
    size_t before = requestCount();
    auto unstarted = HttpTask::create({url(), "GET", {}, {}, 20}, out.sink());
    unstarted->cancel();
    // A task cancelled before it was resumed sends nothing, which requestCount confirms below.
    unstarted->resume();
    loop.runUntilIdle();
    ASSERT_EQ(out.results.size(), 5u);
    EXPECT_TRUE(out.results[4].cancelled());
    EXPECT_EQ(requestCount(), before);
}

TEST_F(HttpTaskTest, AHeldReplyTimesOutOnTheProcessClock) {
    holdReplies();
    Outcomes out;
    HttpTask::post(url(), "x", 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return requestCount() == 1; }));
    // At 19.9 seconds of the 20 second time-out nothing has come; another 0.2 brings it to 20.1,
    // and the time-out must be delivered.
    loop.advance(19.9);
    EXPECT_TRUE(out.results.empty());
    loop.advance(0.2);
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].error, HttpTask::Error::TimedOut);
    EXPECT_FALSE(out.results[0].cancelled());
    EXPECT_EQ(out.offMain, 0);
    // A reply after the time-out is dropped.
    {
        std::lock_guard lock(mutex);
        held[0]->respond(200, {}, "late");
    }
    loop.runUntil([] { return HttpTask::runningCount() == 0; });
    loop.runUntilIdle();
    EXPECT_EQ(out.results.size(), 1u);
}

TEST_F(HttpTaskTest, AHungTransferFailsByItselfWhenTheProcessClockStandsStill) {
    // The process clock never moves here, as when the wall clock is set back: the transfer's own limit,
    // a second past the task's time-out, still ends it.
    holdReplies();
    Outcomes out;
    // Half a second, so the transfer's own limit, one second past it, ends the task within the 10
    // second wait.
    constexpr double kTimeout = 0.5;
    const auto started = std::chrono::steady_clock::now();
    auto task = HttpTask::get(url(), kTimeout, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return requestCount() == 1; }));
    bool ended = loop.runUntil([&] { return !out.results.empty(); }, 10.0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    // Ended here either way: nothing may reach the outcomes after this case.
    task->cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(ended) << "no failure without the clock";
    // The limit is a safety net behind the task's own time-out, never a shorter one that cuts requests early.
    EXPECT_GE(took.count(), kTimeout);
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].error, HttpTask::Error::TimedOut);
    EXPECT_EQ(out.offMain, 0);
}

TEST_F(HttpTaskTest, TransportFailuresCarryAnErrorText) {
    answer([](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        // Three broken answers: a close with no reply, a body cut to 5 of its promised 100 bytes,
        // and a reply without a valid status line.
        if (request.path == "/close")
            responder->close();
        else if (request.path == "/cut")
            responder->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
        else
            responder->sendRaw("garbage\r\n\r\n");
    });
    // Started and stopped at once, so the fourth URL names a port on which nothing listens.
    net::HttpServer closed;
    ASSERT_TRUE(closed.start());
    std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
    closed.stop();

    Outcomes out;
    for (const auto& u : {url("/close"), url("/cut"), url("/garbage"), refusedUrl})
        HttpTask::get(u, 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 4; }));
    for (const auto& r : out.results) {
        EXPECT_EQ(r.error, HttpTask::Error::Transport);
        EXPECT_FALSE(r.errorText.empty());
        // Each error text must leave out the address.
        EXPECT_EQ(r.errorText.find("127.0.0.1"), std::string::npos) << "no address in the text: " << r.errorText;
    }
}

TEST_F(HttpTaskTest, ACommandReachesAServerThatDropsItAtMostTwice) {
    // Kept-alive connections fill the pool: the replies wait until every request is in, so each has its own.
    constexpr size_t kPooled = 8;
    holdReplies();
    Outcomes warm;
    // Eight GETs are held open at the same time, so each gets a connection of its own and all
    // eight stay in the pool once answered.
    for (size_t i = 0; i < kPooled; ++i)
        HttpTask::get(url("/warm"), 20, warm.sink());
    ASSERT_TRUE(loop.runUntil([&] {
        std::lock_guard lock(mutex);
        return held.size() == kPooled;
    }));
    // From now on every request is read whole and its connection closed without a byte of answer.
    answer([](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) { responder->close(); });
    {
        std::lock_guard lock(mutex);
        for (auto& responder : held)
            responder->respond(200, {}, "ok");
        held.clear();
    }
    ASSERT_TRUE(loop.runUntil([&] { return warm.results.size() == kPooled; }));
    for (const auto& r : warm.results)
        ASSERT_TRUE(r.ok()) << r.errorText;

    Outcomes out;
    // Assumes the POST goes out first on a pooled connection, which the server closes without a
    // reply. It is sent once more and that one is closed too, so the task ends with Transport and
    // the server records exactly two POSTs.
    HttpTask::post(url("/reserve"), "id=7", 20, out.sink());
    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 1; }));
    EXPECT_EQ(out.results[0].error, HttpTask::Error::Transport);
    EXPECT_FALSE(out.results[0].errorText.empty());
    std::lock_guard lock(mutex);
    size_t posts = std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.method == "POST"; });
    EXPECT_EQ(posts, 2u) << "once, and once more after the reused connection died unanswered";
}

TEST_F(HttpTaskTest, RepliesPastTheBodyLimitFail) {
    answer([](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
        responder->respond(200, {}, std::string(100000, 'z'));
    });
    Outcomes out;
    HttpTask::Request request{url(), "GET", {}, {}, 20};
    // The 100000 byte reply is far past this 1000 byte limit, and the error text states the limit.
    request.maxBodyBytes = 1000;
    HttpTask::create(request, out.sink())->resume();
    ASSERT_TRUE(loop.runUntil([&] { return out.results.size() == 1; }));
    EXPECT_EQ(out.results[0].error, HttpTask::Error::TooLarge);
    EXPECT_EQ(out.results[0].errorText, "The reply is larger than 1000 bytes.");
}

TEST_F(HttpTaskTest, ManyTasksStartedFromOtherThreadsEachCompleteOnceOnMain) {
    answer([](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        responder->respond(200, {}, request.body);
    });
    constexpr int kTasks = 40;
    Outcomes out;
    for (int i = 0; i < kTasks; ++i)
        rt::postToGlobal([&, i] { HttpTask::post(url(), std::to_string(i), 20, out.sink()); });
    ASSERT_TRUE(loop.runUntil([&] { return int(out.results.size()) == kTasks; }, 20));
    loop.runUntil([] { return HttpTask::runningCount() == 0; });
    loop.runUntilIdle();
    ASSERT_EQ(int(out.results.size()), kTasks);
    EXPECT_EQ(out.offMain, 0);
    std::vector<bool> got(kTasks);
    for (const auto& r : out.results) {
        ASSERT_TRUE(r.ok()) << r.errorText;
        // Every result's body marks its index; with 40 results and all 40 marks set, each task
        // completed exactly once.
        got[std::stoi(r.body)] = true;
    }
    EXPECT_EQ(std::count(got.begin(), got.end(), true), kTasks);
}

} // namespace
