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

// What the program does once the signals are sent.
enum class Then {
    RunTheLoop,      // the loop takes the quit, and the process ends
    HoldTheLoop,     // a task holds the main loop, which never takes the quit
    HangAfterTheLoop // the loop takes the quit, but the rest of the stop never ends
};

// Sends the signals to the whole process, each once the one before has been taken, with a worker started after
// install() busy meanwhile; then does as `then` says.
[[noreturn]] void stopWith(const std::vector<int>& signals, Then then) {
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
    if (then == Then::HoldTheLoop)
        std::this_thread::sleep_for(std::chrono::hours(1));
    // The loop starts after the stop was asked for, as when a signal comes during the start.
    rt::MainLoop::instance().run();
    if (then == Then::HangAfterTheLoop)
        std::this_thread::sleep_for(std::chrono::hours(1));
    std::exit(rt::StopSignals::requested() ? 0 : 3);
}

TEST(StopSignalsTest, TheFirstStopsTheLoopEvenBeforeItRunsAndASecondEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopWith({SIGTERM}, Then::RunTheLoop), ::testing::ExitedWithCode(0), "SIGTERM: stopping");
    EXPECT_EXIT(stopWith({SIGINT}, Then::RunTheLoop), ::testing::ExitedWithCode(0), "SIGINT: stopping");
    // A second signal while the stop hangs.
    EXPECT_EXIT(stopWith({SIGTERM, SIGINT}, Then::HoldTheLoop), ::testing::KilledBySignal(SIGINT), "SIGTERM: stopping");
    EXPECT_EXIT(stopWith({SIGINT, SIGTERM}, Then::HangAfterTheLoop), ::testing::KilledBySignal(SIGTERM),
                "SIGINT: stopping");
}

// No second signal comes: the watchdog ends the process as a clean stop would, with its one line.
TEST(StopSignalsTest, AStopThatCannotFinishEndsTheProcessAfterItsGraceWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopWith({SIGINT}, Then::HoldTheLoop), ::testing::ExitedWithCode(0),
                "SIGINT: stopping\n.*watchdog: stopped without finishing: the main loop was still busy 2 s after "
                "SIGINT\n$");
    EXPECT_EXIT(stopWith({SIGTERM}, Then::HangAfterTheLoop), ::testing::ExitedWithCode(0),
                "SIGTERM: stopping\n.*watchdog: stopped without finishing: the stop was still under way 5 s after "
                "SIGTERM\n$");
}

} // namespace
