/*
 * Compares what the host presents with ui::renderImage of the same window at scale 2. The first
 * frame must match pixel for pixel, and an unchanged window presents nothing more. Each kind of
 * view change presents exactly one new frame, which matches a fresh render and differs from the
 * frame before. Rotating the interface resizes the presented frame. PresentTest puts a red banner
 * with a white label over a white window, and some frames are written as PNG files for inspection.
 */
#include "WindowFixture.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// Counts the pixels (of the larger picture's count) whose channels differ by more than one step.
int differingPixels(const ui::Image& a, const ui::Image& b) {
    int differ = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            ui::Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            // Channels are compared as fractions, so 1.5/255 lets one 8-bit rounding step pass and
            // counts two steps or more. Alpha is not compared, and the loops take a's size, so b
            // must be at least as large.
            if (std::abs(p.r - q.r) > 1.5 / 255 || std::abs(p.g - q.g) > 1.5 / 255 || std::abs(p.b - q.b) > 1.5 / 255)
                ++differ;
        }
    return differ;
}

// Files go under OMBRA_TEST_BINARY_DIR, or under the working directory when it is unset. The
// folder is created when missing.
std::string renderPath(const std::string& name) {
    const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
    std::string folder = std::string(dir ? dir : ".") + "/renders/window";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

class PresentTest : public WindowHostTest {
protected:
    void SetUp() override {
        WindowHostTest::SetUp();
        win->setBackgroundColor(ui::Color::white());
        banner = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 64});
        banner->setBackgroundColor(ui::Color::rgb255(232, 72, 60));
        title = std::make_shared<ui::Label>(ui::Rect{16, 20, 343, 30});
        title->setText("直播 · 频道列表");
        title->setTextColor(ui::Color::white());
        banner->addSubview(title);
        win->addSubview(banner);
    }
    std::shared_ptr<ui::View> banner;
    std::shared_ptr<ui::Label> title;
};

TEST_F(PresentTest, TheWindowShowsExactlyWhatRenderDrawsAndDrawsOnlyAfterAChange) {
    ASSERT_TRUE(host->presentIfNeeded());
    auto shown = host->presentedImage();
    auto drawn = ui::renderImage(*win, 2);
    ASSERT_TRUE(shown && drawn);
    shown->writePng(renderPath("presented.png"));
    // 375 x 667 points at scale 2.
    ASSERT_EQ(shown->pixelWidth(), 750);
    ASSERT_EQ(shown->pixelHeight(), 1334);
    ASSERT_EQ(drawn->pixelWidth(), 750);
    EXPECT_EQ(differingPixels(*shown, *drawn), 0);

    // A still screen is not drawn again, however often the host looks.
    uint64_t frames = host->framesPresented();
    // Events are processed and the clock moves between looks, yet nothing is presented and the
    // frame count stays.
    for (int i = 0; i < 5; ++i) {
        host->processEvents();
        loop.advance(0.1);
        EXPECT_FALSE(host->presentIfNeeded());
    }
    EXPECT_EQ(host->framesPresented(), frames);

    // Each kind of change draws one frame, and the frame shows it.
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes{
        {"label text", [&] { title->setText("回看 · 节目单"); }},
        {"background colour", [&] { banner->setBackgroundColor(ui::Color::rgb255(43, 125, 233)); }},
        {"a hidden view", [&] { title->setHidden(true); }},
        {"a new subview",
         [&] {
             auto dot = std::make_shared<ui::View>(ui::Rect{300, 300, 40, 40});
             dot->setBackgroundColor(ui::Color::black());
             win->addSubview(dot);
         }},
        {"a moved view",
         [&] {
             banner->setFrame({0, 100, 375, 64});
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        // Each change presents once, and a second call right after finds nothing new.
        EXPECT_TRUE(host->presentIfNeeded());
        EXPECT_FALSE(host->presentIfNeeded());
        auto now = host->presentedImage();
        EXPECT_EQ(differingPixels(*now, *ui::renderImage(*win, 2)), 0);
        // Compared with the previous frame, not the first, so each change must show on its own.
        EXPECT_GT(differingPixels(*now, *shown), 0);
        shown = now;
    }
}

TEST_F(PresentTest, TheWindowTurnsWithTheInterface) {
    // The front-most controller lets the interface turn (as the player's full screen does).
    auto screen = std::make_shared<ui::ViewController>();
    win->setRootViewController(screen);
    loop.runUntilIdle();
    host->presentIfNeeded();
    EXPECT_EQ(host->pointSize(), (ui::Size{375, 667}));
    // Landscape swaps the window to 667 x 375 points, so the presented picture becomes 1334 x 750
    // pixels at scale 2.
    ui::InterfaceRotation::setDeviceOrientation(ui::DeviceOrientation::LandscapeLeft);
    // Running the loop until idle lets the rotation reach the window before the size is asserted.
    loop.runUntilIdle();
    ASSERT_EQ(win->bounds().size, (ui::Size{667, 375}));
    EXPECT_TRUE(host->presentIfNeeded());
    EXPECT_EQ(host->pointSize(), (ui::Size{667, 375}));
    auto shown = host->presentedImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 1334);
    EXPECT_EQ(shown->pixelHeight(), 750);
    EXPECT_EQ(differingPixels(*shown, *ui::renderImage(*win, 2)), 0);
    shown->writePng(renderPath("landscape.png"));

    // Turning back restores the portrait size and the 750-pixel width.
    ui::InterfaceRotation::setDeviceOrientation(ui::DeviceOrientation::Portrait);
    loop.runUntilIdle();
    EXPECT_TRUE(host->presentIfNeeded());
    EXPECT_EQ(host->pointSize(), (ui::Size{375, 667}));
    EXPECT_EQ(host->presentedImage()->pixelWidth(), 750);
}

} // namespace
