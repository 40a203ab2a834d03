#pragma once

#include "platform/rt/MainLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/window/WindowHost.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The desktop's input for a window host, pushed through SDL's own event queue as the desktop's would be: the
// mouse as one finger, the wheel, typed text and keys. Points are the screen's; the window has scale-2 pixels.
// Moving the manual clock between events gives the gestures their pace.
struct WindowInput {
    window::WindowHost& host;
    rt::MainLoop& loop = rt::MainLoop::instance();

    void push(SDL_Event e) {
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        host.processEvents();
        loop.runUntilIdle();
    }
    Sint32 px(double points) const { return static_cast<Sint32>(points * host.scale()); }
    void button(Uint32 type, ui::Point p) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = host.windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = px(p.x);
        e.button.y = px(p.y);
        push(e);
    }
    void press(ui::Point p) { button(SDL_MOUSEBUTTONDOWN, p); }
    void release(ui::Point p) { button(SDL_MOUSEBUTTONUP, p); }
    void motion(ui::Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = host.windowId();
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = px(p.x);
        e.motion.y = px(p.y);
        push(e);
    }
    // Press, move in even steps `stepSeconds` apart, release.
    void drag(ui::Point from, ui::Point to, int steps = 10, double stepSeconds = 0.02) {
        press(from);
        for (int i = 1; i <= steps; ++i) {
            loop.advance(stepSeconds);
            motion({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        loop.advance(stepSeconds);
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
        e.wheel.windowID = host.windowId();
        e.wheel.y = static_cast<Sint32>(dy);
        e.wheel.preciseY = dy;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = px(at.x);
        e.wheel.mouseY = px(at.y);
        push(e);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = host.windowId();
        std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
        push(e);
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = host.windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        push(e);
    }
};

// Points SDL at its offscreen video and disk audio drivers, so a window host needs no display or sound card. The
// host draws into the window's own pixels and needs no GL; keeping the GL drivers out also keeps out their
// allocations, which the leak checker cannot attribute once they are unloaded.
inline void useOffscreenDesktop() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
    setenv("SDL_VIDEO_GL_DRIVER", "none", 1);
}
