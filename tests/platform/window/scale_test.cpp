/*
 * Tests window::WindowPlacement, which picks a scale and a position for the phone's screen on a
 * display's usable area. It then tests the window host's use of that placement in two setups. In
 * the first, the window is fitted to SDL's offscreen display. In the second, it is fixed at scale
 * 1.5, where pointer pixels must map to points and the wheel must scroll the view under the
 * pointer. The placement tests are plain tests with no window, while the fixture tests open a host
 * through WindowHostTest with overridden hostOptions.
 */
#include "WindowFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/window/WindowPlacement.h"

#include <vector>

namespace {

using window::WindowPlacement;

// Scales come from 1, 1.5 and 2, and 1 is the fallback even when nothing fits, as with 320 x 240.
// The cases imply 32 pixels of title bar room: 1334 + 32 = 1366 fits at 2 but 1365 does not.
// Likewise 1001 + 32 = 1033 fits at 1.5 but 1032 does not. Widths count too, since 749 is too
// narrow for 750.
TEST(WindowPlacementTest, TheLargestScaleAtWhichTheWholeScreenFitsTheUsableArea) {
    struct Case {
        double width, height; // the display's usable area in pixels
        double scale;
    };
    // The phone's screen takes 375 x 667 points: 750 x 1334 pixels at 2, 563 x 1001 at 1.5, and a title bar's
    // room goes on top.
    const std::vector<Case> cases{
        {1366, 768, 1},  {1280, 1024, 1},  {1440, 900, 1},    {1920, 1080, 1.5}, {1920, 1036, 1.5}, {1680, 1050, 1.5},
        {2560, 1440, 2}, {3840, 2160, 2},  {800, 600, 1},     {320, 240, 1},     {700, 1600, 1.5},  {749, 2000, 1.5},
        {750, 1366, 2},  {750, 1365, 1.5}, {1920, 1033, 1.5}, {1920, 1032, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::fittingScale({375, 667}, {c.width, c.height}), c.scale)
            << c.width << "x" << c.height;
    // Another screen size is fitted the same way.
    EXPECT_EQ(WindowPlacement::fittingScale({414, 736}, {1920, 1080}), 1);
    // At 1.5 this screen needs 621 x 1104 pixels plus the bar. That is 1136 in height, over 1080
    // but within 1200.
    EXPECT_EQ(WindowPlacement::fittingScale({414, 736}, {1920, 1200}), 1.5);
}

TEST(WindowPlacementTest, TheWindowIsCentredBelowTheTitleBarAndNeverStartsOffTheDisplay) {
    const int bar = WindowPlacement::kTitleBarRoom;
    struct Case {
        const char* what;
        ui::Rect usable;
        double scale; // 0: the one that fits
        WindowPlacement expected;
    };
    // x is centred with integer truncation: (1366 - 375) / 2 = 495. y centres the window in the
    // room below the bar. At 1.5, (1920 - 563) / 2 = 678, and on the second display 1920 + (2560 -
    // 750) / 2. An unfitting scale 2 keeps y at the bar with x = (1366 - 750) / 2 = 308. The
    // narrow display pins x to its left edge 100 rather than a negative offset.
    const std::vector<Case> cases{
        {"a laptop", {0, 0, 1366, 768}, 0, {1, 495, bar + (768 - bar - 667) / 2, 375, 667}},
        {"a desktop under a top panel",
         {0, 32, 1920, 1048},
         0,
         {1.5, 678, 32 + bar + (1048 - bar - 1001) / 2, 563, 1001}},
        {"a second display to the right",
         {1920, 0, 2560, 1440},
         0,
         {2, 1920 + 905, bar + (1440 - bar - 1334) / 2, 750, 1334}},
        {"a scale asked for that does not fit keeps the top on the display",
         {0, 0, 1366, 768},
         2,
         {2, 308, bar, 750, 1334}},
        {"a display narrower than the window", {100, 0, 300, 900}, 1, {1, 100, bar + (900 - bar - 667) / 2, 375, 667}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A scale of 0 asks for the fitting one.
        auto p = WindowPlacement::onDisplay({375, 667}, c.scale, c.usable);
        EXPECT_EQ(p.scale, c.expected.scale);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        // Whenever it fits, all of it, title bar included, is on the usable area.
        if (p.width <= c.usable.width() && p.height + bar <= c.usable.height()) {
            EXPECT_GE(p.x, c.usable.x());
            EXPECT_GE(p.y - bar, c.usable.y());
            EXPECT_LE(p.x + p.width, c.usable.maxX());
            EXPECT_LE(p.y + p.height, c.usable.maxY());
        }
    }
}

// SDL's offscreen display is 1024 x 768: the phone's screen fits it at scale 1 only.
class FittedWindowTest : public WindowHostTest {
protected:
    window::WindowHostOptions hostOptions() const override {
        window::WindowHostOptions options;
        // kFitDisplay lets the host choose the scale through the same placement.
        options.scale = window::WindowHostOptions::kFitDisplay;
        return options;
    }
};

TEST_F(FittedWindowTest, WithoutAScaleTheWindowFitsAndIsCentredOnItsDisplay) {
    SDL_Window* w = SDL_GetWindowFromID(host->windowId());
    ASSERT_TRUE(w);
    SDL_Rect display{};
    // Display 0's usable bounds feed WindowPlacement directly, so the host's window must match
    // that result exactly.
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &display), 0) << SDL_GetError();
    auto expected = WindowPlacement::onDisplay(
        {375, 667}, 0, {double(display.x), double(display.y), double(display.w), double(display.h)});
    EXPECT_EQ(host->scale(), expected.scale);
    EXPECT_EQ(ui::Screen::scale(), expected.scale) << "the screen's scale follows the window's";
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(y, expected.y);
    // The title bar room above the window also stays on the display.
    EXPECT_GE(y - WindowPlacement::kTitleBarRoom, display.y);
    EXPECT_LE(y + height, display.y + display.h);
    EXPECT_LE(x + width, display.x + display.w);
}

class HalfScaleWindowTest : public WindowHostTest {
protected:
    window::WindowHostOptions hostOptions() const override {
        window::WindowHostOptions options;
        options.scale = 1.5;
        return options;
    }

    // The desktop's mouse at a pixel of the window (not a point).
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // Motion carries the left-button mask, so the host sees a held drag. Button events carry
        // the left button, its pressed state and one click.
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = host->windowId();
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = host->windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void clickPixel(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        loop.advance(0.05);
        mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    void wheelPixel(int x, int y, float dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = host->windowId();
        // Both the whole and the precise amount are set, so the event reads as one notch down by
        // either field.
        e.wheel.y = static_cast<Sint32>(dy);
        e.wheel.preciseY = dy;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        push(e);
    }
};

TEST_F(HalfScaleWindowTest, PointerPixelsAreScreenPointsTimesOneAndAHalf) {
    int width = 0, height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(host->windowId()), &width, &height);
    // 375 x 667 points at 1.5 is 562.5 x 1000.5, rounded up to 563 x 1001 pixels.
    EXPECT_EQ(width, 563);
    EXPECT_EQ(height, 1001);
    EXPECT_EQ(host->scale(), 1.5);

    // A button at points 100..150 x 200..230 covers pixels 150..224 x 300..344.
    auto b = ui::Button::create();
    b->setFrame({100, 200, 50, 30});
    win->addSubview(b);
    int runs = 0;
    b->addTarget([&](ui::Control&) { ++runs; }, ui::TouchUpInside);
    struct Click {
        int x, y;
        bool hits;
    };
    // Dividing by 1.5, pixel 149 is point 99.33 and 225 is point 150, both outside. 224 is 149.33
    // and 344 is 229.33, both inside, while 299 gives 199.33 and 345 gives 230, both outside. The
    // far edges at 150 and 230 are therefore excluded.
    const std::vector<Click> clicks{{150, 300, true},  {224, 344, true},  {149, 320, false}, {225, 320, false},
                                    {180, 299, false}, {180, 345, false}, {187, 322, true}};
    for (const auto& c : clicks) {
        int before = runs;
        clickPixel(c.x, c.y);
        EXPECT_EQ(runs - before, c.hits ? 1 : 0) << "pixel " << c.x << "," << c.y;
    }

    // A drag of 150 pixels is 100 points.
    auto pad = std::make_shared<ui::View>(ui::Rect{0, 300, 375, 300});
    win->addSubview(pad);
    auto pan = ui::PanGestureRecognizer::create();
    ui::Point moved;
    pan->addTarget([&](ui::GestureRecognizer& g) {
        moved = static_cast<ui::PanGestureRecognizer&>(g).translationInView(pad.get());
    });
    pad->addGestureRecognizer(pan);
    // Pixel 300,750 is point 200,500, inside the pad. Ten steps of 15 and 3 pixels end at 150,720,
    // a move of 150 x 30 pixels, or 100 x 20 points.
    mouse(SDL_MOUSEBUTTONDOWN, 300, 750);
    for (int i = 1; i <= 10; ++i) {
        loop.advance(0.02);
        mouse(SDL_MOUSEMOTION, 300 - 15 * i, 750 - 3 * i);
    }
    loop.advance(0.02);
    mouse(SDL_MOUSEBUTTONUP, 150, 720);
    EXPECT_DOUBLE_EQ(moved.x, -100);
    EXPECT_DOUBLE_EQ(moved.y, -20);
}

TEST_F(HalfScaleWindowTest, TheWheelScrollsTheScrollViewUnderThePointerAtThatScale) {
    // Two scroll views meet at point 300, pixel 450.
    auto upper = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 375, 300});
    auto lower = std::make_shared<ui::ScrollView>(ui::Rect{0, 300, 375, 300});
    for (const auto& s : {upper, lower}) {
        s->setContentSize({375, 2000});
        win->addSubview(s);
    }
    struct Case {
        int y; // pixel row of the pointer
        double upperMoves, lowerMoves;
    };
    // Row 449 is point 299.33, in the upper view, and 450 is point 300, in the lower one. Row 899
    // is 599.33, still in the lower view, and 901 is 600.67, below both. A notch moves 40 points
    // here as well.
    const std::vector<Case> cases{{449, 40, 0}, {450, 0, 40}, {10, 40, 0}, {899, 0, 40}, {901, 0, 0}};
    for (const auto& c : cases) {
        // Offsets are reset so that each case measures from zero.
        upper->setContentOffset({0, 0});
        lower->setContentOffset({0, 0});
        wheelPixel(200, c.y, -1);
        EXPECT_DOUBLE_EQ(upper->contentOffset().y, c.upperMoves) << "pixel row " << c.y;
        EXPECT_DOUBLE_EQ(lower->contentOffset().y, c.lowerMoves) << "pixel row " << c.y;
    }
}

} // namespace
