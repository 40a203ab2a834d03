#pragma once

#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"
#include "platform/window/WindowHost.h"
#include "support/WindowInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// A window host on SDL's offscreen video driver (no display needed), the manual clock and a key window
// that fills the default phone screen. Input goes through SDL's own event queue, as the desktop's would.
class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        useOffscreenDesktop();
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        ui::Keyboard::reset();
        window::WindowHostOptions options = hostOptions();
        options.visible = false;
        std::string error;
        host = window::WindowHost::create(options, &error);
        ASSERT_TRUE(host) << error;
        win = std::make_shared<ui::Window>();
        win->makeKeyAndVisible();
    }
    void TearDown() override {
        win.reset();
        host.reset();
        ui::Keyboard::reset();
        ui::InterfaceRotation::reset();
        ui::Screen::reset();
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }

    // The window the host opens: the phone's screen at scale 2 unless a test says otherwise.
    virtual window::WindowHostOptions hostOptions() const { return {}; }

    // The desktop's input, at points of the screen.
    void push(SDL_Event e) { input().push(e); }
    void press(ui::Point p) { input().press(p); }
    void release(ui::Point p) { input().release(p); }
    void motion(ui::Point p) { input().motion(p); }
    void drag(ui::Point from, ui::Point to, int steps = 10) { input().drag(from, to, steps); }
    void click(ui::Point p) { input().click(p); }
    void wheel(ui::Point at, float dy) { input().wheel(at, dy); }
    void type(const std::string& text) { input().type(text); }
    void key(SDL_Keycode code) { input().key(code); }
    WindowInput input() { return WindowInput{*host, loop}; }

    std::unique_ptr<window::WindowHost> host;
    std::shared_ptr<ui::Window> win;
    rt::MainLoop& loop = rt::MainLoop::instance();
};
