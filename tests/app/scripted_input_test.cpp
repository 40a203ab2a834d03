#include "app/ScriptedInput.h"
#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "support/AppTestEnvironment.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Scripted steps on the manual clock against a key window, with a loopback server that keeps every request
// unanswered until the test answers it.
class ScriptedInputTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        server.setHandler([this](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> out) {
            std::lock_guard lock(mutex);
            held.push_back(std::move(out));
        });
        std::string why;
        ASSERT_TRUE(server.start(0, &why)) << why;
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        loop.runUntilIdle();
    }
    void TearDown() override {
        answerAll();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 10);
        input.reset();
        root.reset();
        window.reset();
        loop.runUntilIdle();
        server.stop();
        AppTestEnvironment::TearDown();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    size_t heldCount() {
        std::lock_guard lock(mutex);
        return held.size();
    }
    void answerAll() {
        std::lock_guard lock(mutex);
        for (auto& out : held)
            out->respond(200, {}, "not a picture");
        held.clear();
    }

    // Steps at the given seconds after the start, each writing down when it ran and whether `busy` held then.
    void script(const std::vector<double>& times, std::function<bool()> busy = {}) {
        std::vector<ScriptedInput::Step> steps;
        for (size_t i = 0; i < times.size(); ++i)
            steps.push_back({times[i], "step " + std::to_string(i), {{0, [this, i, busy] {
                                                                          order.push_back(i);
                                                                          ranAt.push_back(clock->now() - kStartTime);
                                                                          busyWhenRun.push_back(busy && busy());
                                                                      }}}});
        input = ScriptedInput::create(std::move(steps));
        input->start();
    }
    // Moves the clock on in small steps, giving replies real time to arrive, until `done` holds or `seconds` of the
    // clock pass.
    bool advanceUntil(const std::function<bool()>& done, double seconds) {
        for (double passed = 0; passed < seconds && !done(); passed += 0.05) {
            loop.advance(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Real time for the loopback server to see `count` requests.
    bool serverHolds(size_t count) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heldCount() < count && std::chrono::steady_clock::now() < until) {
            loop.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return heldCount() >= count;
    }

    net::HttpServer server;
    std::mutex mutex;
    std::vector<std::shared_ptr<net::HttpResponder>> held;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ScriptedInput> input;
    std::vector<size_t> order;
    std::vector<double> ranAt;
    std::vector<bool> busyWhenRun;
};

TEST_F(ScriptedInputTest, AStepWaitsUntilWhatIsUnderWayOnTheScreenHasEnded) {
    // Each case starts something at 0.9 s, just before the step's time (1 s); what it started ends by itself on the
    // clock, or when the server answers at 3 s. The step runs once it has ended, not at its time.
    struct Case {
        const char* what;
        std::function<std::function<bool()>()> start; // gives "still under way"
        bool answeredAt3;
    };
    const std::vector<Case> cases = {
        {"a request in flight",
         [this] {
             auto answered = std::make_shared<bool>(false);
             net::HttpTask::get(url("/list"), 0, [answered](const net::HttpTask::Result&) { *answered = true; });
             EXPECT_TRUE(serverHolds(1));
             return std::function<bool()>([answered] { return !*answered; });
         },
         true},
        {"a picture on its way",
         [this] {
             auto arrived = std::make_shared<bool>(false);
             ui::WebImageManager::shared().downloadImage(
                 url("/picture.png"), [arrived](std::shared_ptr<ui::Image>, const std::string&, ui::ImageCacheType,
                                                const std::string&) { *arrived = true; });
             EXPECT_TRUE(serverHolds(1));
             return std::function<bool()>([arrived] { return !*arrived; });
         },
         true},
        {"a screen on its way in",
         [this] {
             auto coming = std::make_shared<ui::ViewController>();
             EXPECT_TRUE(root->presentViewController(coming, true));
             return std::function<bool()>([coming] { return coming->isBeingPresented(); });
         },
         false},
        {"a view fading in",
         [this] {
             auto notice = std::make_shared<ui::View>(ui::Rect{100, 100, 100, 40});
             notice->setAlpha(0);
             window->addSubview(notice);
             auto done = std::make_shared<bool>(false);
             ui::View::animate(
                 1.5, [notice] { notice->setAlpha(1); }, [done](bool) { *done = true; });
             return std::function<bool()>([done] { return !*done; });
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        order.clear();
        ranAt.clear();
        busyWhenRun.clear();
        const double start = clock->now();
        std::function<bool()> underWay;
        // The script starts now; the case's work 0.9 s later, and the answers at 3 s.
        auto begin = rt::Timer::create(0.9, false, [&] { underWay = c.start(); });
        auto answer = rt::Timer::create(3, false, [&] {
            if (c.answeredAt3)
                answerAll();
        });
        script({1}, [&] { return underWay && underWay(); });
        ASSERT_TRUE(advanceUntil([&] { return !ranAt.empty(); }, 20)) << "the step never ran";
        EXPECT_FALSE(busyWhenRun[0]) << "ran at " << ranAt[0] << " s while it was still under way";
        EXPECT_GE(ranAt[0] - (start - kStartTime), c.answeredAt3 ? 3.0 : 1.0);
        // The next case starts from a screen at rest.
        if (root->presentedViewController())
            root->dismissViewController(false);
        for (auto view : std::vector<std::shared_ptr<ui::View>>(window->subviews()))
            if (view != root->view())
                view->removeFromSuperview();
        loop.advance(2);
    }
}

TEST_F(ScriptedInputTest, WhatGoesOnForAsLongAsTheScreenShowsDoesNotHoldAStep) {
    // An endless spinner, a request that started and ended before the step's time, and a report that nothing on
    // screen waits for, unanswered throughout.
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    window->addSubview(spinner);
    spinner->startAnimating();
    net::HttpTask::get(url("/early"), 0, [](const net::HttpTask::Result&) {});
    ASSERT_TRUE(serverHolds(1));
    answerAll();
    ASSERT_TRUE(loop.runUntil([] { return net::HttpTask::awaitedCount() == 0; }, 10));
    net::HttpTask::Request report;
    report.url = url("/report");
    report.method = "POST";
    report.timeout = 0;
    report.awaited = false;
    auto reporting = net::HttpTask::create(report, [](const net::HttpTask::Result&) {});
    reporting->resume();
    ASSERT_TRUE(serverHolds(1));
    script({1, 2.5});
    ASSERT_TRUE(advanceUntil([&] { return ranAt.size() == 2; }, 5));
    EXPECT_NEAR(ranAt[0], 1, ScriptedInput::kLookSeconds + 1e-6);
    EXPECT_NEAR(ranAt[1], 2.5, ScriptedInput::kLookSeconds + 1e-6);
}

TEST_F(ScriptedInputTest, StepsKeepTheirOrderAndGapsWhenOneRunsLate) {
    // The first step's screen waits for a reply that comes at 4 s; the second (due at 2 s) and the third (also
    // 2 s, given after it) follow the first by their own gap, in the order given.
    net::HttpTask::get(url("/slow"), 0, [](const net::HttpTask::Result&) {});
    ASSERT_TRUE(serverHolds(1));
    auto answer = rt::Timer::create(4, false, [&] { answerAll(); });
    testing::internal::CaptureStderr();
    script({1, 2, 2});
    ASSERT_TRUE(advanceUntil([&] { return ranAt.size() == 3; }, 20));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2}));
    EXPECT_GE(ranAt[0], 4.0);
    EXPECT_NEAR(ranAt[1] - ranAt[0], 1, ScriptedInput::kLookSeconds + 1e-6) << "the gap between the steps was kept";
    EXPECT_NEAR(ranAt[2], ranAt[1], ScriptedInput::kLookSeconds + 1e-6);
    auto waited = linesWith(said, "step 0 at 1 s waited ");
    ASSERT_EQ(waited.size(), 1u) << said;
    EXPECT_NE(waited[0].find(" s for the screen to come to rest"), std::string::npos) << waited[0];
    EXPECT_TRUE(linesWith(said, "step 1").empty()) << "the later steps did not wait: " << said;
}

TEST_F(ScriptedInputTest, AScreenThatNeverComesToRestHoldsAStepNoLongerThanTheBoundAndSaysSo) {
    net::HttpTask::get(url("/never"), 0, [](const net::HttpTask::Result&) {});
    ASSERT_TRUE(serverHolds(1));
    testing::internal::CaptureStderr();
    script({1, 1.5});
    ASSERT_TRUE(advanceUntil([&] { return ranAt.size() == 2; }, 2 * ScriptedInput::kLongestWaitSeconds + 5));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(ranAt[0], 1 + ScriptedInput::kLongestWaitSeconds, 2 * ScriptedInput::kLookSeconds);
    auto lines = linesWith(said, "did not come to rest");
    ASSERT_EQ(lines.size(), 2u) << said;
    EXPECT_NE(lines[0].find("step 0 at 1 s: the screen did not come to rest within 30 s (1 request in flight), so it "
                            "runs now"),
              std::string::npos)
        << lines[0];
}

} // namespace
