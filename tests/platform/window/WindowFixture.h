#pragma once

#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"
#include "platform/window/WindowHost.h"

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
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The host draws into the window's own pixels and needs no GL; keeping the GL drivers out also keeps out
        // their allocations, which the leak checker cannot attribute once they are unloaded.
        setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
        setenv("SDL_VIDEO_GL_DRIVER", "none", 1);
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        ui::Keyboard::reset();
        window::WindowHostOptions options;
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

    // Mouse events at points of the screen (the window has scale-2 pixels).
    void push(SDL_Event e) {
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        host->processEvents();
        loop.runUntilIdle();
    }
    void button(Uint32 type, ui::Point p) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = host->windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(p.x * 2);
        e.button.y = static_cast<Sint32>(p.y * 2);
        push(e);
    }
    void press(ui::Point p) { button(SDL_MOUSEBUTTONDOWN, p); }
    void release(ui::Point p) { button(SDL_MOUSEBUTTONUP, p); }
    void motion(ui::Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = host->windowId();
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = static_cast<Sint32>(p.x * 2);
        e.motion.y = static_cast<Sint32>(p.y * 2);
        push(e);
    }
    // Press, move in even steps 20 ms apart, release.
    void drag(ui::Point from, ui::Point to, int steps = 10) {
        press(from);
        for (int i = 1; i <= steps; ++i) {
            loop.advance(0.02);
            motion({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        loop.advance(0.02);
        release(to);
    }
    void click(ui::Point p) {
        press(p);
        loop.advance(0.05);
        release(p);
    }
    void wheel(ui::Point at, float dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = host->windowId();
        e.wheel.y = static_cast<Sint32>(dy);
        e.wheel.preciseY = dy;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = static_cast<Sint32>(at.x * 2);
        e.wheel.mouseY = static_cast<Sint32>(at.y * 2);
        push(e);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = host->windowId();
        std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
        push(e);
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = host->windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        push(e);
    }

    std::unique_ptr<window::WindowHost> host;
    std::shared_ptr<ui::Window> win;
    rt::MainLoop& loop = rt::MainLoop::instance();
};
