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
#include "platform/ui/Window.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace window {

namespace {

constexpr double kWheelStep = 40; // points a wheel notch scrolls
constexpr double kTickSeconds = 1.0 / 60;

enum FingerPhase { Down, Move, Up };

bool hostAlive = false;

} // namespace

WindowHost::WindowHost(const WindowHostOptions& options) : options_(options), points_(options.size) {}

std::unique_ptr<WindowHost> WindowHost::create(const WindowHostOptions& options, std::string* error) {
    if (hostAlive) {
        if (error)
            *error = "a window host is already open";
        return nullptr;
    }
    if (options.size.width <= 0 || options.size.height <= 0 || !(options.scale > 0)) {
        if (error)
            *error = "window size and scale must be positive";
        return nullptr;
    }
    std::unique_ptr<WindowHost> host(new WindowHost(options));
    if (!host->open(error))
        return nullptr;
    hostAlive = true;
    return host;
}

bool WindowHost::open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    ui::Screen::configure(options_.size, options_.scale);
    Uint32 flags = options_.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(std::lround(points_.width * options_.scale)),
                               static_cast<int>(std::lround(points_.height * options_.scale)), flags);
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
    stop();
    if (textInputOn_)
        SDL_StopTextInput();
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
    if (key != dispatcherWindow_.lock()) {
        // A new key window: a finger that was down on the old one is lifted there.
        if (dispatcher_ && dispatcher_->inSequence())
            dispatcher_->touchCancel();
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
        if (event.window.windowID == windowId()) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                closeRequested_ = true;
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                drawnOnce_ = false; // the desktop lost the picture: draw it again
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == windowId() && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID)
            touch(Down, event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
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
    ui::Point p{x / options_.scale, y / options_.scale};
    switch (phase) {
    case Down:
        if (dispatcher_->inSequence())
            dispatcher_->touchCancel();
        dispatcher_->touchDown(p);
        fingerDown_ = true;
        break;
    case Move:
        dispatcher_->touchMove(p);
        break;
    case Up:
        if (!fingerDown_)
            return;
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
    if (size.width <= 0 || size.height <= 0 || size == points_)
        return;
    points_ = size;
    SDL_SetWindowSize(window_, static_cast<int>(std::lround(size.width * options_.scale)),
                      static_cast<int>(std::lround(size.height * options_.scale)));
}

bool WindowHost::presentIfNeeded(bool force) {
    auto key = keyWindow();
    uint64_t pictures = media::FrameSlot::publishedCount();
    if (!force && drawnOnce_ && ui::DisplayRevision::current() == drawnRevision_ && pictures == drawnPictures_)
        return false;
    if (key)
        followKeyWindowSize(*key);
    std::shared_ptr<ui::Image> image;
    if (key)
        image = ui::renderImage(*key, options_.scale);
    // Drawing runs the layout and display passes, which count as changes of their own: start counting after.
    drawnRevision_ = ui::DisplayRevision::current();
    drawnPictures_ = pictures;
    drawnOnce_ = true;
    SDL_Surface* screen = SDL_GetWindowSurface(window_); // made anew after a size change
    if (!screen)
        return false;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    if (image && image->surface()) {
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        // Cairo's ARGB32 is one native-endian 32-bit word per pixel, as SDL's ARGB8888.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            cairo_image_surface_get_data(surface), image->pixelWidth(), image->pixelHeight(), 32,
            cairo_image_surface_get_stride(surface), SDL_PIXELFORMAT_ARGB8888);
        if (picture) {
            SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(picture, nullptr, screen, nullptr);
            SDL_FreeSurface(picture);
        }
    }
    SDL_UpdateWindowSurface(window_);
    ++frames_;
    return true;
}

std::shared_ptr<ui::Image> WindowHost::presentedImage() const {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen)
        return nullptr;
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(screen, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!copy)
        return nullptr;
    int w = copy->w, h = copy->h;
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    SDL_LockSurface(copy);
    for (int y = 0; y < h; ++y)
        std::memcpy(argb.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                    static_cast<const unsigned char*>(copy->pixels) + static_cast<ptrdiff_t>(y) * copy->pitch,
                    static_cast<size_t>(w) * 4);
    SDL_UnlockSurface(copy);
    SDL_FreeSurface(copy);
    std::vector<unsigned char> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t px = argb[i];
        rgba[i * 4 + 0] = static_cast<unsigned char>(px >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(px >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(px);
        rgba[i * 4 + 3] = 255;
    }
    return ui::Image::fromPixels(rgba.data(), w, h, options_.scale);
}

void WindowHost::start() {
    if (timer_)
        return;
    presentIfNeeded(true);
    timer_ = rt::Timer::create(kTickSeconds, true, [this] {
        if (!processEvents()) {
            stop();
            rt::MainLoop::instance().quit();
            return;
        }
        presentIfNeeded();
    });
}

void WindowHost::stop() {
    timer_.reset();
}

} // namespace window
