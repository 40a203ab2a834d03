/*
 * Opens one SDL desktop window, turns its mouse, wheel and key events into touches, scrolls and
 * text edits for the platform's key window, and builds each frame on the CPU. create checks the
 * options and calls open, which picks a video driver and places the window through
 * WindowPlacement. start then runs a timer whose every tick calls processEvents and then
 * presentIfNeeded. presentIfNeeded either redraws the whole view tree (drawViewTree, then
 * copyBelow, drawPicture and blendAbove between beginCanvas and endCanvas), or, when only a video
 * picture changed, lets presentPicture repaint just the video's area from the cached layers. A
 * file-wide flag keeps a second host from opening while one lives.
 */
#include "platform/window/WindowHost.h"

#include "platform/media/FrameSlot.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/ui/DisplayRevision.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Render.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/VideoLayer.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopDisplay.h"
#include "platform/window/WindowPlacement.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace window {

namespace {

// The wheel's precise amount is multiplied by this, so one notch of 1.0 moves a content offset by
// 40 points.
constexpr double kWheelStep = 40; // points a wheel notch scrolls
// The period of start's repeating timer.
constexpr double kTickSeconds = 1.0 / 60;

// Passed to touch as a plain int.
enum FingerPhase { Down, Move, Up };

// Set by create only after open succeeds and cleared by the destructor; create refuses while it is
// true.
bool hostAlive = false;

// SDL's video drivers that put no picture in front of anyone.
bool showsNothing(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy";
}

// Named by SDL_VIDEODRIVER (one name or a list separated by commas).
bool driverRequested(std::string_view driver) {
    // With no hint, names stays empty, the loop never runs and the answer is false.
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string_view names = hint ? hint : "";
    while (!names.empty()) {
        // For the hint "x11,offscreen" and driver "offscreen": "x11" does not match, everything up
        // to and including the comma is dropped, and then "offscreen" matches. When no comma is
        // left, substr takes the rest, which is the last name tried.
        size_t comma = names.find(',');
        if (names.substr(0, comma) == driver)
            return true;
        if (comma == std::string_view::npos)
            break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

// Every video driver SDL was built with but one, in SDL's own order, as SDL_VIDEODRIVER lists them.
std::string driversBut(std::string_view left) {
    // For the drivers x11, wayland and offscreen with left "wayland", the result is
    // "x11,offscreen". The comparison with left goes through string_view, so it compares text, not
    // pointers.
    std::string names;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || name == left)
            continue;
        if (!names.empty())
            names += ',';
        names += name;
    }
    return names;
}

} // namespace

// points_ starts at the options' size and later follows the key window's bounds.
WindowHost::WindowHost(const WindowHostOptions& options) : options_(options), points_(options.size) {}

std::unique_ptr<WindowHost> WindowHost::create(const WindowHostOptions& options, std::string* error) {
    if (hostAlive) {
        if (error)
            *error = "a window host is already open";
        return nullptr;
    }
    // The scale must be positive or exactly kFitDisplay (0). A negative scale fails here, and so
    // does NaN, because NaN > 0 and NaN == 0 are both false.
    if (options.size.width <= 0 || options.size.height <= 0 ||
        !(options.scale > 0 || options.scale == WindowHostOptions::kFitDisplay)) {
        if (error)
            *error = "window size and scale must be positive";
        return nullptr;
    }
    // The constructor is private, so the host is made with new inside this member.
    std::unique_ptr<WindowHost> host(new WindowHost(options));
    // On failure open has already filled in error, and the returned null destroys the half-made
    // host.
    if (!host->open(error))
        return nullptr;
    hostAlive = true;
    return host;
}

bool WindowHost::open(std::string* error) {
    // Frames are put together on the CPU, so the window's own pixels are all it needs: a GL texture behind them
    // would only add a copy, and on a desktop without a graphics card a software GL that costs more than the
    // playback itself. (The SDL_FRAMEBUFFER_ACCELERATION environment variable still overrides this.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Drivers named in SDL_VIDEODRIVER are tried as asked. Otherwise SDL tries each of its own, and its Wayland
    // one, with no way to find a Wayland socket, only prints a complaint of its own to the console; it is left
    // out then, so the run's one line about the display is the only one.
    const bool asked = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    // Wayland is dropped only when nobody chose drivers and DesktopDisplay finds no Wayland
    // socket.
    const bool withoutWayland = !asked && !DesktopDisplay::waylandFindable();
    if (withoutWayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driversBut("wayland").c_str());
    // SDL_InitSubSystem returns 0 on success.
    const bool up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The driver is chosen by now, so the hint is put back, and later reads of it see only what
    // the environment set.
    if (withoutWayland)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // Added to either failure message, but only when a Wayland display was announced yet left out.
    std::string leftOut = withoutWayland && std::getenv("WAYLAND_DISPLAY")
                              ? "; Wayland was not tried: without XDG_RUNTIME_DIR its display cannot be found"
                              : "";
    if (!up) {
        if (error)
            *error = SDL_GetError() + leftOut;
        return false;
    }
    // When no real display answers SDL quietly takes a driver that shows nothing; a window there is no window
    // unless that driver was asked for (tests, screenshots).
    const char* driver = SDL_GetCurrentVideoDriver();
    // With SDL_VIDEODRIVER=offscreen the offscreen driver is accepted. If SDL fell back to dummy
    // on its own, or to offscreen while the hint named other drivers, the open fails.
    if (driver && showsNothing(driver) && !(asked && driverRequested(driver))) {
        if (error)
            *error = std::string("only SDL's ") + driver + " video driver answered" + leftOut;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The primary display; without its usable area, its whole area; without either, room for any scale.
    SDL_Rect area{0, 0, 1 << 14, 1 << 14};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
        SDL_GetDisplayBounds(0, &area);
    auto place = WindowPlacement::onDisplay(points_, options_.scale,
                                            {double(area.x), double(area.y), double(area.w), double(area.h)});
    // The chosen scale replaces kFitDisplay with 2, 1.5 or 1, so every later division by
    // options_.scale is by a positive number.
    options_.scale = place.scale;
    ui::Screen::configure(options_.size, options_.scale);
    Uint32 flags = options_.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(options_.title.c_str(), place.x, place.y, place.width, place.height, flags);
    // The picture is drawn with Cairo on the CPU, so it goes straight into the window's own surface.
    if (window_ && !SDL_GetWindowSurface(window_)) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!window_) {
        if (error)
            *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The keyboard is off until a text input takes the focus.
    SDL_StopTextInput();
    return true;
}

WindowHost::~WindowHost() {
    // The timer goes first, so no tick can run while the rest is torn down.
    stop();
    if (textInputOn_)
        SDL_StopTextInput();
    // canvas_ is null unless beginCanvas needed a converting surface, and SDL_FreeSurface accepts
    // null.
    SDL_FreeSurface(canvas_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    hostAlive = false;
}

uint32_t WindowHost::windowId() const {
    return SDL_GetWindowID(window_);
}

std::shared_ptr<ui::Window> WindowHost::keyWindow() {
    auto key = ui::Window::keyWindow();
    // Comparing with the locked weak pointer also notices a key window that has been destroyed in
    // the meantime.
    if (key != dispatcherWindow_.lock()) {
        // A new key window: a finger that was down on the old one is lifted there.
        if (dispatcher_ && dispatcher_->inSequence())
            dispatcher_->touchCancel();
        // fingerDown_ is cleared, so motion or a release that belongs to a press on the old window
        // is ignored.
        dispatcher_ = key ? ui::TouchDispatcher::create(key) : nullptr;
        dispatcherWindow_ = key;
        fingerDown_ = false;
    }
    return key;
}

bool WindowHost::processEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
    // The keyboard rises and falls with the focus; so does the desktop's text input (and its input method).
    bool wantText = ui::Keyboard::isVisible();
    // This runs after the events of this poll, so a focus change made by a tap in the same batch
    // takes effect at once.
    if (wantText != textInputOn_) {
        textInputOn_ = wantText;
        if (wantText)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    return !closeRequested_;
}

void WindowHost::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closeRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        // Each case checks the window ID, so events for other SDL windows are ignored.
        if (event.window.windowID == windowId()) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                closeRequested_ = true;
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                drawnOnce_ = false; // the desktop lost the picture: draw it again
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL makes up from real touches carry SDL_TOUCH_MOUSEID and are skipped
        // here.
        if (event.button.windowID == windowId() && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID)
            touch(Down, event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
        // Motion counts only while the left button is down; hovering sends nothing.
        if (event.motion.windowID == windowId() && fingerDown_ && event.motion.which != SDL_TOUCH_MOUSEID)
            touch(Move, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == windowId() && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID)
            touch(Up, event.button.x, event.button.y);
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.windowID == windowId()) {
            double dx = event.wheel.preciseX, dy = event.wheel.preciseY;
            // A flipped direction means the desktop reports natural scrolling reversed; negating
            // restores one sign convention for scrollWheel.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            scrollWheel(event.wheel.mouseX, event.wheel.mouseY, dx, dy);
        }
        break;
    case SDL_TEXTINPUT:
        if (event.text.windowID == windowId())
            typeText(event.text.text);
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID == windowId())
            pressKey(event.key.keysym.sym);
        break;
    default:
        break;
    }
}

void WindowHost::touch(int phase, double x, double y) {
    auto key = keyWindow();
    if (!key || !dispatcher_)
        return;
    // Window pixels become points: at scale 2, pixel (300, 500) is point (150, 250).
    ui::Point p{x / options_.scale, y / options_.scale};
    switch (phase) {
    case Down:
        // A press while a sequence is still running, for example after a release outside the
        // window was never seen, cancels the old sequence first.
        if (dispatcher_->inSequence())
            dispatcher_->touchCancel();
        dispatcher_->touchDown(p);
        fingerDown_ = true;
        break;
    case Move:
        dispatcher_->touchMove(p);
        break;
    case Up:
        // A release with no press seen on this key window is dropped.
        if (!fingerDown_)
            return;
        // A last move to the release point makes the sequence end where the button came up.
        dispatcher_->touchMove(p);
        dispatcher_->touchUp();
        fingerDown_ = false;
        break;
    }
}

void WindowHost::scrollWheel(double x, double y, double dx, double dy) {
    auto key = keyWindow();
    if (!key)
        return;
    ui::Point p{x / options_.scale, y / options_.scale};
    // The innermost scroll view under the pointer that can move along the wheel's axis takes it.
    for (auto view = key->hitTest(p); view; view = view->superview()) {
        auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(view);
        if (!scroll || !scroll->isScrollEnabled())
            continue;
        ui::Point lo = scroll->minContentOffset(), hi = scroll->maxContentOffset();
        ui::Point now = scroll->contentOffset();
        // Wheel up (positive) shows what is above: the offset goes down.
        ui::Point next{std::clamp(now.x - dx * kWheelStep, lo.x, std::max(lo.x, hi.x)),
                       std::clamp(now.y - dy * kWheelStep, lo.y, std::max(lo.y, hi.y))};
        if (next == now)
            continue;
        scroll->setContentOffset(next);
        return;
    }
}

void WindowHost::typeText(const std::string& text) {
    auto responder = ui::Responder::firstResponder();
    // Only a focused TextField or TextView receives text; any other first responder gets nothing.
    if (auto field = std::dynamic_pointer_cast<ui::TextField>(responder))
        field->insertText(text);
    else if (auto view = std::dynamic_pointer_cast<ui::TextView>(responder))
        view->insertText(text);
}

void WindowHost::pressKey(int keycode) {
    auto responder = ui::Responder::firstResponder();
    auto field = std::dynamic_pointer_cast<ui::TextField>(responder);
    auto text = std::dynamic_pointer_cast<ui::TextView>(responder);
    switch (keycode) {
    case SDLK_ESCAPE:
        // Escape ends editing on the key window with force set to true.
        if (auto key = keyWindow())
            key->endEditing(true);
        break;
    case SDLK_BACKSPACE:
        if (field)
            field->deleteBackward();
        else if (text)
            text->deleteBackward();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // Return triggers the field's return action, but in a text view it types a newline.
        if (field)
            field->pressReturn();
        else if (text)
            text->insertText("\n");
        break;
    default:
        break;
    }
}

void WindowHost::followKeyWindowSize(const ui::Window& key) {
    ui::Size size = key.bounds().size;
    // A zero size is ignored. An unchanged size returns early, so the window is not resized on
    // every drawing.
    if (size.width <= 0 || size.height <= 0 || size == points_)
        return;
    points_ = size;
    // Turning to landscape swaps the bounds: 375×667 points become 667×375, which at scale 2 is a
    // 1334×750 window.
    SDL_SetWindowSize(window_, static_cast<int>(std::lround(size.width * options_.scale)),
                      static_cast<int>(std::lround(size.height * options_.scale)));
}

bool WindowHost::presentIfNeeded(bool force) {
    auto key = keyWindow();
    uint64_t pictures = media::FrameSlot::publishedCount();
    // force, a first drawing, an expose event, or a new DisplayRevision means the tree must be
    // drawn again; a new published picture count alone means only the video changed.
    bool treeChanged = force || !drawnOnce_ || ui::DisplayRevision::current() != drawnRevision_;
    bool pictureChanged = pictures != drawnPictures_;
    if (!treeChanged && !pictureChanged)
        return false;
    // Stored before any drawing, so a picture that cannot be shown is not tried again on every
    // tick.
    drawnPictures_ = pictures;
    if (!treeChanged) {
        if (!layers_.picture)
            return false; // another player's pictures: nothing on this screen shows them
        if (layers_.video)
            return presentPicture();
        // The video could not be split off: the whole tree is drawn with the new picture.
    }
    // drawViewTree may resize the window, so the surface is fetched only afterwards.
    drawViewTree(key.get());
    SDL_Surface* screen = SDL_GetWindowSurface(window_); // made anew after a size change
    Canvas canvas;
    if (!screen || !beginCanvas(screen, &canvas))
        return false;
    SDL_Rect all{0, 0, canvas.width, canvas.height};
    copyBelow(canvas, all);
    // Reset so that only a successful drawPicture marks a picture as shown.
    pictureShown_ = false;
    if (layers_.video)
        drawPicture(canvas, videoArea(canvas));
    blendAbove(canvas, all);
    endCanvas(screen, all);
    SDL_UpdateWindowSurface(window_);
    ++frames_;
    return true;
}

void WindowHost::drawViewTree(ui::Window* key) {
    if (key)
        followKeyWindowSize(*key);
    // With no key window the layers are empty, and the frame is black.
    layers_ = key ? ui::renderLayered(*key, options_.scale) : ui::LayeredRender{};
    ++treeDrawings_;
    // Drawing runs the layout and display passes, which count as changes of their own: start counting after.
    drawnRevision_ = ui::DisplayRevision::current();
    drawnOnce_ = true;
    aboveRuns_.clear();
    // An above layer without a surface leaves no runs, so blendAbove draws nothing.
    if (!layers_.above || !layers_.above->surface())
        return;
    cairo_surface_t* surface = layers_.above->surface();
    // Cairo must flush pending drawing before its pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int w = layers_.above->pixelWidth(), h = layers_.above->pixelHeight();
    // Collects each row's stretches of nonzero pixels; a premultiplied transparent pixel is 0. A
    // row 5 reading 0,0,X,X,0,X gives {5,2,4} and {5,5,6}. Runs are pushed row by row, so they
    // stay sorted by y, which blendAbove's lower_bound needs.
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        int x = 0;
        while (x < w) {
            while (x < w && row[x] == 0)
                ++x;
            int begin = x;
            while (x < w && row[x] != 0)
                ++x;
            if (x > begin)
                aboveRuns_.push_back({y, begin, x});
        }
    }
}

bool WindowHost::presentPicture() {
    auto info = layers_.video->frameInfo();
    // With no frame and nothing shown there is nothing to do; with no frame but an old picture
    // shown, the area is repainted so that picture goes away.
    if (!info && !pictureShown_)
        return false;
    // Sources that number their pictures are drawn once per picture.
    if (info && info->serial != 0 && pictureShown_ && info->serial == pictureSerial_)
        return false;
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    Canvas canvas;
    if (!screen || !beginCanvas(screen, &canvas))
        return false;
    SDL_Rect area = videoArea(canvas);
    // The same place as last time: only the picture itself changes; otherwise the bars around it do too.
    if (info && pictureShown_) {
        ui::Rect r = layers_.video->videoRectIn(layers_.videoBounds, {double(info->width), double(info->height)});
        int x0 = int(std::lround(r.x())), y0 = int(std::lround(r.y()));
        int x1 = int(std::lround(r.x() + r.width())), y1 = int(std::lround(r.y() + r.height()));
        if (x0 == pictureX_ && y0 == pictureY_ && x1 - x0 == pictureW_ && y1 - y0 == pictureH_) {
            SDL_Rect picture{x0, y0, x1 - x0, y1 - y0};
            SDL_Rect both;
            if (!SDL_IntersectRect(&area, &picture, &both))
                return false;
            area = both;
        }
    }
    if (area.w <= 0 || area.h <= 0)
        return false;
    copyBelow(canvas, area);
    pictureShown_ = false;
    drawPicture(canvas, area);
    blendAbove(canvas, area);
    endCanvas(screen, area);
    // Only the repainted rectangle is sent to the desktop.
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
    ++frames_;
    return true;
}

SDL_Rect WindowHost::videoArea(const Canvas& canvas) const {
    const ui::Rect& c = layers_.videoClip;
    // Example: a clip at x -10.4, 100 wide, on an 80-pixel canvas gives x0 0, x1 min(80, 90) = 80,
    // so the width is 80.
    int x0 = std::max(0, int(std::lround(c.x()))), y0 = std::max(0, int(std::lround(c.y())));
    int x1 = std::min(canvas.width, int(std::lround(c.x() + c.width())));
    int y1 = std::min(canvas.height, int(std::lround(c.y() + c.height())));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool WindowHost::beginCanvas(SDL_Surface* screen, Canvas* canvas) {
    const SDL_PixelFormat* f = screen->format;
    // 4-byte pixels with xRGB masks have the same layout as Cairo's ARGB32, so the window's own
    // pixels are drawn into directly.
    bool direct = f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
    SDL_Surface* target = screen;
    if (!direct) {
        // The converting surface is kept and made again only when the window's size changes.
        if (!canvas_ || canvas_->w != screen->w || canvas_->h != screen->h) {
            SDL_FreeSurface(canvas_);
            canvas_ = SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!canvas_)
                return false;
        }
        target = canvas_;
    }
    if (SDL_MUSTLOCK(target))
        SDL_LockSurface(target);
    // Remembered so endCanvas unlocks, and copies from, the same surface.
    canvasTarget_ = target;
    canvas->pixels = static_cast<uint8_t*>(target->pixels);
    canvas->pitch = target->pitch;
    canvas->width = target->w;
    canvas->height = target->h;
    return canvas->pixels != nullptr;
}

void WindowHost::endCanvas(SDL_Surface* screen, const SDL_Rect& area) {
    SDL_Surface* target = canvasTarget_;
    canvasTarget_ = nullptr;
    if (!target)
        return;
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    if (target != screen) {
        SDL_Rect from = area, to = area;
        // With blending off the blit replaces the window's pixels, so canvas_'s alpha byte does
        // not change the result.
        SDL_SetSurfaceBlendMode(target, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(target, &from, screen, &to);
    }
}

void WindowHost::copyBelow(const Canvas& canvas, const SDL_Rect& area) const {
    const ui::Image* below = layers_.below.get();
    cairo_surface_t* surface = below ? below->surface() : nullptr;
    int w = 0, h = 0, stride = 0;
    const unsigned char* data = nullptr;
    if (surface) {
        cairo_surface_flush(surface);
        data = cairo_image_surface_get_data(surface);
        stride = cairo_image_surface_get_stride(surface);
        w = below->pixelWidth();
        h = below->pixelHeight();
    }
    // Cairo's ARGB32 is one native-endian 32-bit word per pixel, as the canvas; beyond the drawing it is black.
    for (int y = area.y; y < area.y + area.h; ++y) {
        uint8_t* row = canvas.pixels + static_cast<ptrdiff_t>(y) * canvas.pitch + static_cast<ptrdiff_t>(area.x) * 4;
        int copied = 0;
        // Rows or columns beyond the below drawing become black: with a below drawing 100 wide and
        // an area at x 80, 40 wide, 20 pixels are copied and 20 are zeroed.
        if (data && y < h && area.x < w) {
            copied = std::min(area.w, w - area.x);
            std::memcpy(row, data + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(area.x) * 4,
                        static_cast<size_t>(copied) * 4);
        }
        if (copied < area.w)
            std::memset(row + static_cast<ptrdiff_t>(copied) * 4, 0, static_cast<size_t>(area.w - copied) * 4);
    }
}

void WindowHost::drawPicture(const Canvas& canvas, const SDL_Rect& area) {
    auto info = layers_.video->frameInfo();
    if (!info)
        return;
    // The picture's pixel rectangle inside the video bounds, rounded at both edges so neighbouring
    // pictures share their edges.
    ui::Rect r = layers_.video->videoRectIn(layers_.videoBounds, {double(info->width), double(info->height)});
    int x0 = int(std::lround(r.x())), y0 = int(std::lround(r.y()));
    int w = int(std::lround(r.x() + r.width())) - x0, h = int(std::lround(r.y() + r.height())) - y0;
    if (w <= 0 || h <= 0)
        return;
    SDL_Rect picture{x0, y0, w, h}, shown;
    if (!SDL_IntersectRect(&picture, &area, &shown))
        return;
    bool drawn;
    if (SDL_RectEquals(&shown, &picture)) {
        // The common case: the whole picture shows, so it is scaled straight into the window's pixels.
        drawn = layers_.video->drawFrameScaled(canvas.pixels + static_cast<ptrdiff_t>(y0) * canvas.pitch +
                                                   static_cast<ptrdiff_t>(x0) * 4,
                                               canvas.pitch, w, h);
    } else {
        // A picture partly outside the area is scaled whole into scratch_, and then only its
        // visible rows and columns are copied.
        scratch_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        drawn = layers_.video->drawFrameScaled(reinterpret_cast<uint8_t*>(scratch_.data()), w * 4, w, h);
        if (drawn)
            for (int y = shown.y; y < shown.y + shown.h; ++y)
                std::memcpy(canvas.pixels + static_cast<ptrdiff_t>(y) * canvas.pitch +
                                static_cast<ptrdiff_t>(shown.x) * 4,
                            scratch_.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(w) +
                                static_cast<size_t>(shown.x - x0),
                            static_cast<size_t>(shown.w) * 4);
    }
    if (!drawn)
        return;
    // The place and serial are kept so the next presentPicture can repaint just the picture.
    pictureShown_ = true;
    pictureSerial_ = info->serial;
    pictureX_ = x0;
    pictureY_ = y0;
    pictureW_ = w;
    pictureH_ = h;
}

void WindowHost::blendAbove(const Canvas& canvas, const SDL_Rect& area) const {
    if (aboveRuns_.empty())
        return;
    cairo_surface_t* surface = layers_.above->surface();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int right = std::min(area.x + area.w, canvas.width), bottom = std::min(area.y + area.h, canvas.height);
    // Finds the first run at or below area.y; the loop stops at the first run below the area.
    auto first =
        std::lower_bound(aboveRuns_.begin(), aboveRuns_.end(), area.y, [](const Run& run, int y) { return run.y < y; });
    for (auto run = first; run != aboveRuns_.end() && run->y < bottom; ++run) {
        int x0 = std::max(run->x0, area.x), x1 = std::min(run->x1, right);
        if (x0 >= x1)
            continue;
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(run->y) * stride);
        auto* dst = reinterpret_cast<uint32_t*>(canvas.pixels + static_cast<ptrdiff_t>(run->y) * canvas.pitch);
        for (int x = x0; x < x1; ++x) {
            uint32_t s = src[x];
            uint32_t a = s >> 24;
            // An opaque source pixel replaces the destination as it is.
            if (a == 255) {
                dst[x] = s;
                continue;
            }
            // Premultiplied "over", rounded as the drawing library rounds it.
            uint32_t d = dst[x], out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // The colour is s + d·(255−a)/255, and (t + (t>>8)) >> 8 with the +0x80 divides by
                // 255 with rounding. For d 200, a 128 and s 64: t = 25528, the result is 100, so c
                // = 164. The output alpha is always 255.
                uint32_t t = ((d >> shift) & 0xFF) * (255 - a) + 0x80;
                uint32_t c = ((s >> shift) & 0xFF) + ((t + (t >> 8)) >> 8);
                out |= std::min(c, 255u) << shift;
            }
            dst[x] = out;
        }
    }
}

std::shared_ptr<ui::Image> WindowHost::presentedImage() const {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen)
        return nullptr;
    // Converting gives a known ARGB8888 layout whatever the window's pixel format is.
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(screen, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!copy)
        return nullptr;
    int w = copy->w, h = copy->h;
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    SDL_LockSurface(copy);
    // Rows are copied one at a time so the surface's pitch padding is dropped.
    for (int y = 0; y < h; ++y)
        std::memcpy(argb.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                    static_cast<const unsigned char*>(copy->pixels) + static_cast<ptrdiff_t>(y) * copy->pitch,
                    static_cast<size_t>(w) * 4);
    SDL_UnlockSurface(copy);
    SDL_FreeSurface(copy);
    std::vector<unsigned char> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t px = argb[i];
        // Repacked as RGBA bytes with full alpha, and the image keeps the window's scale, so its
        // size in points matches the window's.
        rgba[i * 4 + 0] = static_cast<unsigned char>(px >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(px >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(px);
        rgba[i * 4 + 3] = 255;
    }
    return ui::Image::fromPixels(rgba.data(), w, h, options_.scale);
}

void WindowHost::start() {
    // A second start while the timer runs does nothing.
    if (timer_)
        return;
    // The first frame is drawn at once instead of waiting for the first tick.
    presentIfNeeded(true);
    timer_ = rt::Timer::create(kTickSeconds, true, [this] {
        if (!processEvents()) {
            // On close the timer is destroyed from its own callback and the main loop is told to
            // quit; the return keeps presentIfNeeded from running after that.
            stop();
            rt::MainLoop::instance().quit();
            return;
        }
        presentIfNeeded();
    });
}

void WindowHost::stop() {
    // Dropping the timer ends the ticks; a later start begins them again with a forced frame.
    timer_.reset();
}

} // namespace window
