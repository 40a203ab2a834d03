#pragma once

#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// The base of tests that touch application state: a manual clock, a fresh main loop, a temporary app root
// (removed afterwards), the device pinned to locale "zh_CN" and time zone "Asia/Shanghai", and the shared
// database, user defaults, device identifier and application state starting clean. The application's screen
// makers and reminder rebuild are installed as at start-up.
// Subclasses that override SetUp or TearDown call these first / last.
class AppTestEnvironment : public ::testing::Test {
protected:
    // 2023-11-14 22:13:20 UTC (06:13:20 the next morning in Shanghai).
    static constexpr double kStartTime = 1700000000.0;

    void SetUp() override;
    void TearDown() override;

    // Makes every piece of shared state read the current root again (after a test swaps files under it).
    static void resetSharedState();

    // Runs until no request is running and the global queue and the main loop have nothing left to do now; a
    // reply may start the next request, so this goes round (ten rounds at most).
    void settleRequests();

    std::shared_ptr<rt::ManualClock> clock;
    rt::MainLoop& loop = rt::MainLoop::instance();
    std::filesystem::path root;
};
