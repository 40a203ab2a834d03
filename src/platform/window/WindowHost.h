#pragma once

#include "platform/ui/Render.h"
#include "platform/window/WindowHostOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Rect;
struct SDL_Surface;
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
// The view tree is drawn once per change, split at the video layer; a new picture of the video only is scaled
// straight into the window's pixels between the cached drawings of the views under and over it.
// Main thread only; one host at a time.
class WindowHost {
public:
    // Opens the window centred on the primary display (configuring the platform's screen to the options and the
    // scale chosen); nothing, with the reason, when SDL has no video, or only a driver that shows nothing
    // (offscreen, dummy) which SDL_VIDEODRIVER did not ask for.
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
    // How often the view tree itself was drawn (a frame with only a new video picture does not draw it).
    uint64_t viewTreeDrawings() const { return treeDrawings_; }
    bool closeRequested() const { return closeRequested_; }
    uint32_t windowId() const;
    // The window's size in points, as it is now (turns with the interface).
    ui::Size pointSize() const { return points_; }
    // Pixels a point takes: the options' scale, or the one chosen to fit the display.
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

    // Where frames are put together: the window's own pixels when they are 32-bit xRGB, else a surface of that
    // layout copied to them.
    struct Canvas {
        uint8_t* pixels = nullptr;
        int pitch = 0;
        int width = 0;
        int height = 0;
    };
    bool beginCanvas(SDL_Surface* screen, Canvas* canvas);
    void endCanvas(SDL_Surface* screen, const SDL_Rect& area);
    void drawViewTree(ui::Window* key);
    bool presentPicture();
    void copyBelow(const Canvas& canvas, const SDL_Rect& area) const;
    void drawPicture(const Canvas& canvas, const SDL_Rect& area);
    void blendAbove(const Canvas& canvas, const SDL_Rect& area) const;
    SDL_Rect videoArea(const Canvas& canvas) const;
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
    uint64_t treeDrawings_ = 0;
    ui::LayeredRender layers_;
    struct Run {
        int y, x0, x1;
    };
    std::vector<Run> aboveRuns_; // the rows' stretches where the views over the video draw anything
    uint64_t pictureSerial_ = 0;
    bool pictureShown_ = false;
    int pictureX_ = 0, pictureY_ = 0, pictureW_ = 0, pictureH_ = 0;
    std::vector<uint32_t> scratch_;       // a picture partly clipped is scaled here first
    SDL_Surface* canvas_ = nullptr;       // only when the window's pixels have another layout
    SDL_Surface* canvasTarget_ = nullptr; // what the frame being put together is drawn into
    std::unique_ptr<rt::Timer> timer_;
};

} // namespace window
