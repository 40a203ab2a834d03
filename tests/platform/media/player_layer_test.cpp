#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/VideoGravity.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using media::VideoGravity;
using media::VideoRect;

TEST(VideoGravityTest, PlacesAPictureByGravity) {
    struct Case {
        VideoGravity gravity;
        double fw, fh, bw, bh;
        VideoRect expected;
    };
    const Case cases[] = {
        // 16:9 picture in a portrait 375 x 667 screen.
        {VideoGravity::ResizeAspect, 1280, 720, 375, 667, {0, 228.03125, 375, 210.9375}},
        {VideoGravity::ResizeAspectFill, 1280, 720, 375, 667, {-405.38888888888889, 0, 1185.7777777777778, 667}},
        {VideoGravity::Resize, 1280, 720, 375, 667, {0, 0, 375, 667}},
        // Same aspect: every gravity fills the bounds exactly.
        {VideoGravity::ResizeAspect, 160, 90, 320, 180, {0, 0, 320, 180}},
        {VideoGravity::ResizeAspectFill, 160, 90, 320, 180, {0, 0, 320, 180}},
        // Tall picture in wide bounds: fit leaves side bars.
        {VideoGravity::ResizeAspect, 100, 200, 400, 100, {175, 0, 50, 100}},
        // No picture yet: the whole bounds; empty bounds: nothing.
        {VideoGravity::ResizeAspect, 0, 0, 300, 200, {0, 0, 300, 200}},
        {VideoGravity::ResizeAspectFill, 1280, 720, 0, 100, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        VideoRect r = media::videoRect(c.gravity, c.fw, c.fh, c.bw, c.bh);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << int(c.gravity) << " " << c.fw << "x" << c.fh;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }
}

// A picture of 4 x 2 pixels: the left half red, the right half blue.
AVFrame* redBluePicture() {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = 4;
    frame->height = 2;
    av_frame_get_buffer(frame, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
            p[0] = x < 2 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 2 ? 0 : 255;
            p[3] = 255;
        }
    return frame;
}

enum class Seen { Black, Red, Blue, Other };
Seen colourAt(const media::VideoFrame& f, int x, int y) {
    const uint8_t* p = f.pixel(x, y);
    if (p[0] < 20 && p[1] < 20 && p[2] < 20)
        return Seen::Black;
    if (p[0] > 200 && p[2] < 50)
        return Seen::Red;
    if (p[2] > 200 && p[0] < 50)
        return Seen::Blue;
    return Seen::Other;
}

class PlayerLayerTest : public ::testing::Test {
protected:
    void publish() {
        AVFrame* frame = redBluePicture();
        player->frames()->publish(generation, frame);
        av_frame_free(&frame);
    }
    std::shared_ptr<media::Player> player = media::Player::create();
    std::shared_ptr<media::PlayerLayer> layer = media::PlayerLayer::create(player);
    uint64_t generation = player->frames()->beginGeneration();
};

TEST_F(PlayerLayerTest, KeepsTheLastPictureAsRgba) {
    EXPECT_FALSE(layer->isReadyForDisplay());
    EXPECT_FALSE(layer->lastFrame());
    publish();
    ASSERT_TRUE(layer->isReadyForDisplay());
    auto frame = layer->lastFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 4);
    EXPECT_EQ(frame->height, 2);
    EXPECT_EQ(colourAt(*frame, 0, 0), Seen::Red);
    EXPECT_EQ(colourAt(*frame, 3, 1), Seen::Blue);
    uint64_t first = frame->serial;
    publish();
    EXPECT_GT(layer->lastFrame()->serial, first);

    // A picture from a playback that has been replaced is refused, and the replacement starts blank.
    uint64_t next = player->frames()->beginGeneration();
    EXPECT_FALSE(layer->isReadyForDisplay());
    publish(); // still the old generation
    EXPECT_FALSE(layer->isReadyForDisplay());
    generation = next;
    publish();
    EXPECT_TRUE(layer->isReadyForDisplay());
}

TEST_F(PlayerLayerTest, RendersByGravity) {
    publish();
    // A 2:1 picture into 8 x 8 bounds.
    struct Case {
        VideoGravity gravity;
        // Colours along the middle row and down the middle column.
        std::vector<Seen> row, column;
    };
    using S = Seen;
    const Case cases[] = {
        // Fit: 8 x 4 picture with 2-pixel black bars above and below.
        {VideoGravity::ResizeAspect, {S::Red, S::Red, S::Blue, S::Blue}, {S::Black, S::Red, S::Red, S::Black}},
        // Fill: 16 x 8, cropped at the sides, so the middle row shows only the inner halves.
        {VideoGravity::ResizeAspectFill, {S::Red, S::Red, S::Blue, S::Blue}, {S::Red, S::Red, S::Red, S::Red}},
        // Stretch: 8 x 8, no bars.
        {VideoGravity::Resize, {S::Red, S::Red, S::Blue, S::Blue}, {S::Red, S::Red, S::Red, S::Red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.gravity));
        layer->setVideoGravity(c.gravity);
        auto out = layer->render(8, 8);
        ASSERT_EQ(out.width, 8);
        ASSERT_EQ(out.rgba.size(), 8u * 8u * 4u);
        std::vector<Seen> row, column;
        for (int x : {0, 2, 5, 7})
            row.push_back(colourAt(out, x, 4));
        for (int y : {0, 2, 5, 7})
            column.push_back(colourAt(out, 2, y));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
    layer->setVideoGravity(VideoGravity::ResizeAspect);
    auto rect = layer->videoRectInBounds(8, 8);
    EXPECT_EQ(rect, (VideoRect{0, 2, 8, 4}));
}

TEST_F(PlayerLayerTest, RendersBlackWithoutAPictureOrAPlayer) {
    auto out = layer->render(6, 3);
    ASSERT_EQ(out.rgba.size(), 6u * 3u * 4u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(colourAt(out, x, y), Seen::Black);
            EXPECT_EQ(out.pixel(x, y)[3], 255);
        }
    auto bare = media::PlayerLayer::create();
    EXPECT_FALSE(bare->isReadyForDisplay());
    EXPECT_EQ(bare->render(2, 2).rgba.size(), 16u);
    EXPECT_TRUE(bare->render(0, 5).empty());
}

} // namespace
