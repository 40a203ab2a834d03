/*
 * Shared fixture for UI tests. SetUp installs a manual clock at 1000 s, resets the main loop and
 * the screen, rotation and status-bar singletons, and then makes a fresh key window. TearDown
 * releases the window before resetting the loop and removing the clock.
 */
#pragma once

#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The manual clock, a fresh main loop, the default phone screen and a key window.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        ui::InterfaceRotation::reset();
        ui::Screen::reset();
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
    // Returns the collected log and leaves it empty, so each check sees only the entries added
    // since the last take.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::shared_ptr<ui::Window> window;
    std::vector<std::string> log;
    rt::MainLoop& loop = rt::MainLoop::instance();
};
