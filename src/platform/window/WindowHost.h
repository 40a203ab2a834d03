#pragma once

#include "platform/window/WindowHostOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace rt {
class Timer;
}

namespace ui {
class Image;
class ScrollView;
class TouchDispatcher;
class Window;
} // namespace ui

namespace window {

// Shows the key window in a desktop window (SDL2) and feeds the desktop's input back into the platform: the
// left mouse button is one finger on the touch dispatcher, the wheel scrolls the scroll view under the pointer,
// typed and composed text goes to the focused text input and Escape hides the keyboard. It draws only when the
// view tree or a video picture changed since the last frame, and follows the interface into landscape and back.
// Main thread only; one host at a time.
class WindowHost {
public:
    // Opens the window (configuring the platform's screen to the options); nothing when SDL has no video.
    static std::unique_ptr<WindowHost> create(const WindowHostOptions& options, std::string* error = nullptr);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Handles every pending desktop event; false once the window was asked to close.
    bool processEvents();
    // Handles one event (the desktop's or a test's).
    void handleEvent(const SDL_Event& event);
    // Draws the key window when it changed since the last frame (or when forced); true when a frame was drawn.
    bool presentIfNeeded(bool force = false);

    // Polls and draws on the main loop about sixty times a second until the window closes, then quits the loop.
    void start();
    void stop();

    // The pixels of the last frame as an image (read back from the window).
    std::shared_ptr<ui::Image> presentedImage() const;
    uint64_t framesPresented() const { return frames_; }
    bool closeRequested() const { return closeRequested_; }
    uint32_t windowId() const;
    // The window's size in points, as it is now (turns with the interface).
    ui::Size pointSize() const { return points_; }
    double scale() const { return options_.scale; }

private:
    explicit WindowHost(const WindowHostOptions& options);
    bool open(std::string* error);
    void followKeyWindowSize(const ui::Window& key);
    void touch(int phase, double x, double y);
    void scrollWheel(double x, double y, double dx, double dy);
    void typeText(const std::string& text);
    void pressKey(int keycode);
    std::shared_ptr<ui::Window> keyWindow();

    WindowHostOptions options_;
    ui::Size points_;
    SDL_Window* window_ = nullptr;
    std::weak_ptr<ui::Window> dispatcherWindow_;
    std::shared_ptr<ui::TouchDispatcher> dispatcher_;
    bool fingerDown_ = false;
    bool closeRequested_ = false;
    bool textInputOn_ = false;
    bool drawnOnce_ = false;
    uint64_t drawnRevision_ = 0;
    uint64_t drawnPictures_ = 0;
    uint64_t frames_ = 0;
    std::unique_ptr<rt::Timer> timer_;
};

} // namespace window
