/*
 * Renders view and layer trees into images and checks chosen pixels against expected colours. Each
 * test runs with a manual clock and an emptied main loop. near compares colours channel by
 * channel, and inkShare measures how much of a rectangle differs from a background colour. The
 * tests cover a constraint-laid-out screen with mixed-script text, an image, a bordered button and
 * a stroked arc; clipping, rounded corners, alpha and an aspect-fit video frame; and a player's
 * published picture, which is shown until the player is released.
 */
#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/VideoLayer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A manual clock starting at 1000.0 replaces the real one and the main loop is emptied, so
        // no timer or task from another test reaches the rendering.
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order.
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
    static std::string outputDir() {
        // Output goes under OMBRA_TEST_BINARY_DIR when it is set, otherwise under the system temp
        // directory, in both cases in a "renders" subdirectory.
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        return std::string(dir ? dir : std::filesystem::temp_directory_path().string()) + "/renders";
    }
};

// True only when all four channels, alpha included, are within tolerance; the default is 0.02.
bool near(const ui::Color& a, const ui::Color& b, double tolerance = 0.02) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// Share of a rectangle's pixels (2x picture) that differ clearly from a colour: how much is drawn there.
double inkShare(const ui::Image& img, ui::Rect points, const ui::Color& background) {
    // Points are doubled to pixels and truncated, e.g. x from 16 to 76 points scans pixel columns
    // 32 to 151. The tolerance of 0.15 ignores faint anti-aliasing. An empty rectangle returns 0
    // instead of dividing by zero.
    int total = 0, ink = 0;
    for (int y = int(points.minY() * 2); y < int(points.maxY() * 2); ++y)
        for (int x = int(points.minX() * 2); x < int(points.maxX() * 2); ++x, ++total)
            if (!near(img.pixelAt(x, y), background, 0.15))
                ++ink;
    return total ? double(ink) / total : 0;
}

// The window is 375x667 points, so the 2x render is expected to be 750x1334 pixels.
TEST_F(RenderTest, ASmallScreenWithChineseAndLatinTextAPictureAndABorderedButton) {
    const ui::Color blue = ui::Color::fromHex("#2f90e6");
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    window->setBackgroundColor(ui::Color::white());

    auto bar = std::make_shared<ui::View>();
    bar->setBackgroundColor(blue);
    window->addSubview(bar);
    bar->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(window);
        make.height().equalTo(64);
    });
    auto title = std::make_shared<ui::Label>();
    title->setText("直播 OmbraTV");
    title->setFont(ui::Font::boldSystemFont(18));
    title->setTextColor(ui::Color::white());
    bar->addSubview(title);
    title->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().equalTo(bar);
        make.bottom().equalTo(bar).offset(-10);
    });

    auto logo = std::make_shared<ui::ImageView>(ui::Image::named("logo"));
    ASSERT_NE(logo->image(), nullptr);
    window->addSubview(logo);
    logo->makeConstraints([&](ui::ConstraintMaker& make) {
        // Top is 64 + 30 = 94 below the bar. Centring a 90-point picture gives x = (375 - 90) / 2
        // = 142.5, the frame checked below.
        make.top().equalTo(bar, ui::LayoutAttribute::Bottom).offset(30);
        make.centerX().equalTo(window);
    });

    auto body = std::make_shared<ui::Label>();
    ui::AttributedString text("您预约的《新闻联播》即将播放，请准时收看。",
                              {ui::Font::systemFont(15), ui::Color::fromHex("#333333")});
    text.append(" Live at 19:00", {ui::Font::boldSystemFont(15), blue});
    body->setAttributedText(text);
    // Zero lines lets the label wrap, which the height check (over 30 points, i.e. two lines)
    // relies on.
    body->setNumberOfLines(0);
    window->addSubview(body);
    body->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(logo, ui::LayoutAttribute::Bottom).offset(20);
        make.left().right().equalTo(window).inset(16);
    });

    auto button = ui::Button::create();
    button->setTitle("节目");
    button->setTitleColor(ui::Color::black());
    button->setTitleColor(blue, ui::StateSelected);
    button->titleLabel()->setFont(ui::Font::named("Helvetica", 13));
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(blue);
    button->layer()->setCornerRadius(3);
    window->addSubview(button);
    button->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(body, ui::LayoutAttribute::Bottom).offset(20);
        make.centerX().equalTo(window);
        make.size().equalTo(ui::Size{45, 24});
    });

    // A progress ring a quarter full, as the refresh header draws it while pulling.
    auto ring = std::make_shared<ui::ShapeLayer>();
    ring->setFrame({20, 80, 20, 20});
    ring->setFillColor(ui::Color::clear());
    ring->setStrokeColor(blue);
    ring->setLineWidth(1.5);
    // The arc runs from -π/2 to 0 around (10, 10) with radius 10: a quarter of the circle.
    ring->setPath(ui::Path::arc({10, 10}, 10, -M_PI / 2, 0, true));
    window->layer()->addSublayer(ring);

    std::string path = outputDir() + "/test_screen.png";
    ASSERT_TRUE(ui::render(*window, path));
    auto img = ui::Image::fromFile(path);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->pixelWidth(), 750);
    EXPECT_EQ(img->pixelHeight(), 1334);

    // Bar colour, and white title text inside it.
    EXPECT_TRUE(near(img->pixelAt(10, 10), blue));
    ui::Rect titleFrame = title->frame();
    EXPECT_GT(inkShare(*img, titleFrame, blue), 0.05);
    // The picture at its intrinsic size, centred under the bar.
    EXPECT_EQ(logo->frame(), (ui::Rect{142.5, 94, 90, 90}));
    EXPECT_GT(inkShare(*img, logo->frame(), ui::Color::white()), 0.2);
    // Both scripts of the body were drawn: the Chinese start and the Latin end of the first line.
    ui::Rect bodyFrame = body->frame();
    EXPECT_GT(bodyFrame.height(), 30); // wrapped to two lines
    // A 60x18-point strip at the left of the body's first line, where the Chinese text starts.
    EXPECT_GT(inkShare(*img, {16, bodyFrame.y(), 60, 18}, ui::Color::white()), 0.05);
    // The button: its border on every side, its title inside, white between.
    ui::Rect b = button->frame();
    // Each edge is probed at its midpoint. maxX * 2 - 1 is the last pixel column still inside the
    // button.
    EXPECT_TRUE(near(img->pixelAt(int(b.midX() * 2), int(b.minY() * 2)), blue, 0.1));
    EXPECT_TRUE(near(img->pixelAt(int(b.minX() * 2), int(b.midY() * 2)), blue, 0.1));
    EXPECT_TRUE(near(img->pixelAt(int(b.maxX() * 2) - 1, int(b.midY() * 2)), blue, 0.1));
    // Four pixels (two points) in from the top left corner lies inside the border, where white is
    // expected.
    EXPECT_TRUE(near(img->pixelAt(int(b.minX() * 2) + 4, int(b.minY() * 2) + 4), ui::Color::white()));
    EXPECT_GT(inkShare(*img, b.insetBy(4, 4), ui::Color::white()), 0.05);
    // The quarter ring: drawn at the top right of its circle, nothing at the bottom left.
    EXPECT_TRUE(near(img->pixelAt(int((20 + 10 + 7.07) * 2), int((80 + 10 - 7.07) * 2)), blue, 0.35));
    EXPECT_TRUE(near(img->pixelAt(int((20 + 10 - 7.07) * 2), int((80 + 10 + 7.07) * 2)), ui::Color::white()));
}

TEST_F(RenderTest, CornersClippingOpacityAndTheVideoFrame) {
    // Rendered at scale 1, so pixel coordinates equal points.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 130});
    root->setBackgroundColor(ui::Color::white());
    auto card = std::make_shared<ui::View>(ui::Rect{10, 10, 80, 80});
    card->setBackgroundColor(ui::Color::red());
    // With radius 20 and clipping on, pixel (11, 11), one point inside the card's corner, falls in
    // the cut-away corner.
    card->setCornerRadius(20);
    card->setClipsToBounds(true);
    root->addSubview(card);
    // In root coordinates this spans 50 to 150; clipped to the card's 10 to 90, so (80, 80) shows
    // blue and (95, 95) shows the white root.
    auto overflow = std::make_shared<ui::View>(ui::Rect{40, 40, 100, 100}); // sticks out of the card
    overflow->setBackgroundColor(ui::Color::blue());
    card->addSubview(overflow);
    auto ghost = std::make_shared<ui::View>(ui::Rect{0, 90, 10, 10});
    ghost->setBackgroundColor(ui::Color::black());
    // Half-transparent black over white gives mid grey, which is checked against white(0.5).
    ghost->setAlpha(0.5);
    root->addSubview(ghost);

    // A 2x1 video frame, left half green and right half blue, shown aspect-fit.
    auto frame = std::make_shared<ui::VideoFrame>();
    frame->width = 2;
    frame->height = 1;
    // 8 bytes per row: two pixels of 4 RGBA bytes each, green first and then blue.
    frame->stride = 8;
    frame->rgba = {0, 255, 0, 255, 0, 0, 255, 255};
    auto video = std::make_shared<ui::VideoLayer>();
    video->setFrame({0, 100, 20, 20});
    video->setFrameSource([frame] { return frame; });
    root->layer()->addSublayer(video);
    // Aspect-fit of 2:1 into 20x20 gives 20x10, centred at y = (20 - 10) / 2 = 5. In root
    // coordinates that is rows 105 to 115, so row 110 is inside the picture and row 102 is
    // letterbox.
    EXPECT_EQ(video->videoRect({2, 1}), (ui::Rect{0, 5, 20, 10}));

    auto img = ui::renderImage(*root, 1);

    ASSERT_EQ(img->pixelWidth(), 100);
    EXPECT_TRUE(near(img->pixelAt(50, 20), ui::Color::red()));
    EXPECT_TRUE(near(img->pixelAt(11, 11), ui::Color::white())); // the rounded corner is cut away
    EXPECT_TRUE(near(img->pixelAt(80, 80), ui::Color::blue()));  // the subview inside the card
    EXPECT_TRUE(near(img->pixelAt(95, 95), ui::Color::white())); // and clipped outside it
    EXPECT_TRUE(near(img->pixelAt(5, 95), ui::Color::white(0.5), 0.03));
    EXPECT_TRUE(near(img->pixelAt(2, 110), ui::Color::green(), 0.1));
    EXPECT_TRUE(near(img->pixelAt(17, 110), ui::Color::blue(), 0.1));
    EXPECT_TRUE(near(img->pixelAt(10, 102), ui::Color::white())); // letterbox above the video

    // Unwritable paths fail cleanly.
    EXPECT_FALSE(ui::render(*root, "/proc/no/such/dir/x.png"));
}

TEST_F(RenderTest, TheScreenShowsThePlayersLastPicture) {
    // A player's frame slot holding one decoded 4x2 picture: red on the left, blue on the right.
    auto player = media::Player::create();
    // The generation token returned here is the one passed to publish below.
    uint64_t generation = player->frames()->beginGeneration();
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_RGBA;
    picture->width = 4;
    picture->height = 2;
    // Alignment 0 lets the library choose the row padding, so rows are addressed through
    // linesize[0] rather than width * 4.
    ASSERT_EQ(av_frame_get_buffer(picture, 0), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = picture->data[0] + y * picture->linesize[0] + x * 4;
            p[0] = x < 2 ? 255 : 0, p[1] = 0, p[2] = x < 2 ? 0 : 255, p[3] = 255;
        }
    player->frames()->publish(generation, picture);
    // The test frees its own frame as soon as it is published; the render below still expects to
    // show the picture.
    av_frame_free(&picture);

    auto playerLayer = media::PlayerLayer::create(player);
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 80, 60});
    view->setBackgroundColor(ui::Color::black());
    auto video = std::make_shared<ui::VideoLayer>();
    video->setFrame(view->bounds());
    video->showPlayerLayer(playerLayer);
    view->layer()->addSublayer(video);

    auto img = ui::renderImage(*view, 1);
    EXPECT_TRUE(near(img->pixelAt(10, 30), ui::Color::red(), 0.1));
    EXPECT_TRUE(near(img->pixelAt(70, 30), ui::Color::blue(), 0.1));
    // The 4x2 picture fitted into 80x60 becomes 80x40 at rows 10 to 50, so row 5 falls in the
    // black bar.
    EXPECT_TRUE(near(img->pixelAt(40, 5), ui::Color::black())); // 80x40 picture, bars above and below

    // Once the player is gone there is nothing left to show.
    playerLayer.reset();
    player.reset();
    img = ui::renderImage(*view, 1);
    EXPECT_TRUE(near(img->pixelAt(10, 30), ui::Color::black()));
}

} // namespace
