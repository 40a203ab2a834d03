#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/StopSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Sends the signals to the whole process, each once the one before has been taken, with a worker started after
// install() busy meanwhile; then runs the main loop, or, for a stop that hangs, never gets that far.
[[noreturn]] void stopWith(const std::vector<int>& signals, bool stopHangs) {
    rt::setLogEnabled(true);
    rt::StopSignals::install();
    std::thread worker([] { std::this_thread::sleep_for(std::chrono::hours(1)); });
    worker.detach();
    for (int sig : signals) {
        bool before = rt::StopSignals::requested();
        ::kill(::getpid(), sig);
        for (int i = 0; i < 1000 && rt::StopSignals::requested() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stopHangs)
        std::this_thread::sleep_for(std::chrono::hours(1));
    // The loop starts after the stop was asked for, as when a signal comes during the start.
    rt::MainLoop::instance().run();
    std::exit(rt::StopSignals::requested() ? 0 : 3);
}

TEST(StopSignalsTest, TheFirstStopsTheLoopEvenBeforeItRunsAndASecondEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopWith({SIGTERM}, false), ::testing::ExitedWithCode(0), "SIGTERM: stopping");
    EXPECT_EXIT(stopWith({SIGINT}, false), ::testing::ExitedWithCode(0), "SIGINT: stopping");
    // A second signal while the stop hangs.
    EXPECT_EXIT(stopWith({SIGTERM, SIGINT}, true), ::testing::KilledBySignal(SIGINT), "SIGTERM: stopping");
    EXPECT_EXIT(stopWith({SIGINT, SIGTERM}, true), ::testing::KilledBySignal(SIGTERM), "SIGINT: stopping");
}

} // namespace
