#include "platform/rt/Clock.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Limits.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

class RtTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<rt::ManualClock>(1000.0);
        rt::Clock::install(clock);
        rt::MainLoop::instance().reset();
    }
    void TearDown() override {
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
    std::shared_ptr<rt::ManualClock> clock;
    rt::MainLoop& loop = rt::MainLoop::instance();
};

TEST_F(RtTest, PostsFromOtherThreadsRunOnMainInOrder) {
    std::vector<int> seen;
    std::atomic<int> offMain{0};
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            rt::postToMain([&, i] {
                if (!rt::isMainThread())
                    ++offMain;
                seen.push_back(i);
            });
    });
    producer.join();
    loop.runUntilIdle();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(RtTest, RunUntilIdleWaitsForGlobalWorkThatPostsBack) {
    int result = 0;
    rt::postToGlobal([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rt::postToMain([&] { result = 42; });
    });
    loop.runUntilIdle();
    EXPECT_EQ(result, 42);
}

TEST_F(RtTest, HeldPostsRunInTheOrderATestChoosesAndTheRestOnRelease) {
    std::vector<int> order;
    loop.hold();
    // Posted from other threads one after the other, so they are parked in the order 0, 1, 2 (the global
    // queue's workers would otherwise race each other to the main queue).
    for (int i = 0; i < 3; ++i) {
        rt::postToGlobal([&order, i] { rt::postToMain([&order, i] { order.push_back(i); }); });
        rt::GlobalQueue::instance().waitIdle(5.0);
    }
    EXPECT_EQ(loop.heldCount(), 3u);
    loop.runUntilIdle();
    EXPECT_TRUE(order.empty()) << "parked until the test says";
    loop.runHeld(2);
    loop.runHeld(0);
    loop.runHeld(5); // out of range: nothing
    EXPECT_EQ(order, (std::vector<int>{2, 0}));
    loop.release();
    EXPECT_EQ(loop.heldCount(), 0u);
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
}

TEST_F(RtTest, TimersFireInOrderOnTheManualClock) {
    std::vector<std::pair<std::string, double>> fired;
    auto late = rt::Timer::create(15, false, [&] { fired.push_back({"late", rt::now()}); });
    auto early = rt::Timer::create(5, false, [&] { fired.push_back({"early", rt::now()}); });
    auto tick = rt::Timer::create(4, true, [&] { fired.push_back({"tick", rt::now()}); });
    loop.advance(4.9);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("tick"), 1004.0));
    loop.advance(11);
    std::vector<std::pair<std::string, double>> expected = {
        {"tick", 1004}, {"early", 1005}, {"tick", 1008}, {"tick", 1012}, {"late", 1015}};
    EXPECT_EQ(fired, expected);
    EXPECT_DOUBLE_EQ(rt::now(), 1015.9);
}

TEST_F(RtTest, RepeatingTimerFiresOnceAtOncePausesAndRearms) {
    int count = 0;
    auto timer = rt::Timer::create(1, true, [&] { ++count; });
    timer->fire();
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(timer->fireDate(), 1001.0); // schedule unchanged
    timer->pause();
    loop.advance(100);
    EXPECT_EQ(count, 1);
    timer->resumeAfter(2);
    loop.advance(2);
    EXPECT_EQ(count, 2);
    loop.advance(1);
    EXPECT_EQ(count, 3);
}

TEST_F(RtTest, TimerNeverFiresAfterItsOwnerIsGoneOrInvalidated) {
    int count = 0;
    {
        auto timer = rt::Timer::create(1, true, [&] { ++count; });
    }
    auto invalid = rt::Timer::create(1, false, [&] { ++count; });
    invalid->invalidate();
    // A timer may destroy itself from inside its own action.
    std::unique_ptr<rt::Timer> self;
    self = rt::Timer::create(1, true, [&] {
        ++count;
        self.reset();
    });
    loop.advance(10);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RtTest, DelayedCallsCancelByOwnerAndActionAndSkipDeadOwners) {
    auto owner = std::make_shared<int>(1);
    auto gone = std::make_shared<int>(2);
    std::vector<std::string> ran;
    rt::DelayedCalls::perform(owner, "hide", 0.6, [&] { ran.push_back("hide"); });
    rt::DelayedCalls::perform(owner, "retry", 1.0, [&] { ran.push_back("retry"); });
    rt::DelayedCalls::perform(owner, "retry", 2.0, [&] { ran.push_back("retry2"); });
    rt::DelayedCalls::perform(gone, "x", 0.5, [&] { ran.push_back("gone"); });
    gone.reset();
    rt::DelayedCalls::cancel(owner.get(), "retry");
    EXPECT_EQ(rt::DelayedCalls::pendingCount(owner.get()), 1u);
    loop.advance(5);
    EXPECT_EQ(ran, std::vector<std::string>{"hide"});
    rt::DelayedCalls::perform(owner, "a", 1, [&] { ran.push_back("a"); });
    rt::DelayedCalls::cancel(owner.get());
    loop.advance(5);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(RtTest, NotificationsReachLiveObserversOnMain) {
    auto weakOwner = std::make_shared<int>(0);
    int strongOwner = 0;
    std::vector<std::string> got;
    auto& center = rt::NotificationCenter::instance();
    center.addObserver(&strongOwner, "route", [&](const rt::Notification& n) { got.push_back(n.userInfo["r"]); });
    center.addObserver(std::weak_ptr<const void>(weakOwner), "route",
                       [&](const rt::Notification&) { got.push_back("weak"); });
    center.post("route", {{"r", "a"}});
    weakOwner.reset();
    std::thread([&] { center.post("route", {{"r", "b"}}); }).join();
    EXPECT_EQ(got, (std::vector<std::string>{"a", "weak"}));
    loop.runUntilIdle();
    EXPECT_EQ(got.back(), "b");
    center.removeObserver(&strongOwner);
    center.post("route", {{"r", "c"}});
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(RtTest, RunUntilHonoursItsRealTimeLimit) {
    rt::Clock::install(nullptr);
    bool flag = false;
    auto timer = rt::Timer::create(0.05, false, [&] { flag = true; });
    EXPECT_TRUE(loop.runUntil([&] { return flag; }, 2.0));
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.05));
}

TEST_F(RtTest, AQuitAskedForBeforeTheLoopRunsEndsTheNextRunOnly) {
    // A quit from another thread while the loop is not running yet, as a stop signal during the start.
    std::thread([] { rt::MainLoop::instance().quit(); }).join();
    // Should the quit be lost, the run would go on; this ends it after a long while, and the test fails.
    std::atomic<bool> rescued{false};
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            rescued = true;
            rt::MainLoop::instance().quit();
        }
    });
    loop.run();
    EXPECT_FALSE(rescued.load()) << "the quit asked for before run() was lost";

    // Spent by that run: the next one runs its work until a quit of its own.
    int ran = 0;
    rt::postToMain([&] { ++ran; });
    rt::postToMain([&] {
        ++ran;
        loop.quit();
    });
    loop.run();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(rescued.load());
    done = true;
    rescue.join();

    // reset() forgets a quit nobody ran the loop for.
    loop.quit();
    loop.reset();
    rt::postToMain([&] { ++ran; });
    rt::postToMain([&] { loop.quit(); });
    loop.run();
    EXPECT_EQ(ran, 3) << "the run ended at its own quit, not at the forgotten one";
}

TEST_F(RtTest, AQuitEndsTheRunEvenFromALoopNestedInATaskThatWaitsForLongGlobalWork) {
    // Work off the main thread that runs on until the test lets it go, as a long layout does.
    std::atomic<bool> letGo{false};
    rt::postToGlobal([&] {
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // A task that runs the loop within itself, as a scripted touch does; the quit comes once it is inside.
    std::atomic<bool> nested{false};
    bool nestedReturned = false;
    rt::postToMain([&] {
        nested = true;
        loop.runUntilIdle();
        nestedReturned = true;
    });
    std::thread stopper([&] {
        while (!nested)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.quit();
    });
    // Should the nested loop wait for the work whatever the quit, this lets it go after a long while, and the
    // test fails.
    std::atomic<bool> done{false}, rescued{false};
    std::thread rescue([&] {
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            rescued = true;
            letGo = true;
        }
    });
    loop.run();
    done = true;
    EXPECT_TRUE(nestedReturned);
    EXPECT_FALSE(rescued.load()) << "the quit waited for the work off the main thread";
    letGo = true;
    stopper.join();
    rescue.join();
    EXPECT_TRUE(rt::GlobalQueue::instance().waitIdle(30));
}

// A base that owns the shared_from_this, as Responder does for views, and a class of its own as most owners are.
// Each counts its calls outside itself, so a call after it is gone would show.
struct Base : std::enable_shared_from_this<Base> {
    virtual ~Base() = default;
};
struct Derived : Base {
    explicit Derived(int& calls) : calls(calls) {}
    std::function<void()> later() {
        return rt::weakCallback(this, [](std::shared_ptr<Derived> self) { ++self->calls; });
    }
    int& calls;
};
struct Plain : std::enable_shared_from_this<Plain> {
    explicit Plain(int& calls) : calls(calls) {}
    std::function<void(int)> later() {
        return rt::weakCallback(this, [](std::shared_ptr<Plain> self, int n) { self->calls += n; });
    }
    int& calls;
};

TEST(WeakCallbackTest, ACallbackOnThisGetsItsOwnClassAndDoesNothingOnceItIsGone) {
    int derivedCalls = 0, plainCalls = 0;
    auto derived = std::make_shared<Derived>(derivedCalls);
    std::weak_ptr<Derived> weakDerived = rt::weakSelf(derived.get());
    EXPECT_EQ(weakDerived.lock(), derived) << "the same object, as its own class";
    auto derivedLater = derived->later();
    auto plain = std::make_shared<Plain>(plainCalls);
    auto plainLater = plain->later();
    derivedLater();
    plainLater(2);
    EXPECT_EQ(derivedCalls, 1);
    EXPECT_EQ(plainCalls, 2);

    derived.reset();
    plain.reset();
    EXPECT_TRUE(weakDerived.expired());
    derivedLater();
    plainLater(3);
    EXPECT_EQ(derivedCalls, 1) << "gone: the callback does nothing";
    EXPECT_EQ(plainCalls, 2) << "gone: the callback does nothing";

    Derived unowned(derivedCalls); // no shared_ptr owns it: nothing to guard it by, so nothing runs
    EXPECT_TRUE(rt::weakSelf(&unowned).expired());
    unowned.later()();
    EXPECT_EQ(derivedCalls, 1);
}

} // namespace

TEST(LimitsTest, AByteBoundIsSaidInWholeMebibytesOrElseInBytes) {
    const struct {
        size_t bytes;
        const char* said;
    } cases[] = {
        {16 * rt::kMiB, "16 MiB"},      {rt::kMiB, "1 MiB"},  {rt::kMiB + 1, "1048577 bytes"},
        {rt::kMiB / 2, "524288 bytes"}, {1000, "1000 bytes"}, {0, "0 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::byteBoundText(c.bytes), c.said) << c.bytes;
}
