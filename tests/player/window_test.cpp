/*
 * Runs the play screen in a hidden desktop window on an offscreen driver and drives it with mouse
 * input. SetUp sets system volume and brightness to 0.5, creates a window host, gives the app
 * server a channel_detail reply with one route to the test stream, and opens channel 12.
 * afterScreenClosed waits for the thread reaper, drains the loop and drops the host, then sets
 * volume and brightness back. One test drags on either half of the picture and compares only the
 * direction of each change. The other waits for a picture, checks that new frames are presented
 * without redrawing the view tree, and compares the presented pixels with the view's own
 * rendering.
 */
#include "PlayScreenFixture.h"

#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "core/net/OrvServerSettings.h"
#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/ScreenBrightness.h"
#include "platform/media/SystemVolume.h"
#include "platform/media/ThreadReaper.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/window/WindowHost.h"
#include "player/OrvPlayerView.h"
#include "player/PlayViewController.h"
#include "support/StreamServer.h"
#include "support/TestAppServer.h"
#include "support/WindowInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The play screen in a desktop window on SDL's offscreen driver: opened from a screen as every opener does,
// playing the stand-in stream, driven by the mouse.
class PlayScreenWindowTest : public PlayScreenTest {
protected:
    void SetUp() override {
        useOffscreenDesktop();
        PlayScreenTest::SetUp();
        // Volume and brightness both start at 0.5, so every case measures its change from a known
        // value.
        media::SystemVolume::shared().resetForTesting(0.5);
        media::ScreenBrightness::shared().resetForTesting(0.5);
        window::WindowHostOptions options;
        options.visible = false;
        std::string error;
        // On failure, create fills in error, and the assertion prints it.
        host = window::WindowHost::create(options, &error);
        ASSERT_TRUE(host) << error;

        server.setReply("channel_detail",
                        {{"code", 0},
                         {"msg", ""},
                         {"data",
                          {{"channel", {{"channel_id", 12}, {"channel_name", "CCTV-5 体育"}}},
                           {"route", rt::Json::array({route(501, 1, stream.liveUrl("cctv5"), "高清")})},
                           {"share_url", "http://share.example/12"}}}});
        // Channel 12 matches the channel_id in the channel_detail reply set up above.
        open(12, 0);
        ASSERT_TRUE(play->playerView());
    }

    void afterScreenClosed() override {
        // Player threads are given up to 10 seconds to finish before the loop is drained and the
        // host is dropped.
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        loop.runUntilIdle();
        host.reset();
        media::SystemVolume::shared().resetForTesting(0.5);
        media::ScreenBrightness::shared().resetForTesting(0.5);
    }

    // This returns true once the view is playing and its player layer is ready for display, within
    // 15 seconds.
    bool waitForPicture() {
        auto view = play->playerView();
        return loop.runUntil(
            [&] {
                return view->state() == OrvPlayerView::StatePlaying && view->playerLayer() &&
                       view->playerLayer()->isReadyForDisplay();
            },
            15.0);
    }

    std::unique_ptr<window::WindowHost> host;
};

TEST_F(PlayScreenWindowTest, AMouseDragOnTheRightChangesTheVolumeAndOnTheLeftTheBrightness) {
    WindowInput input{*host, loop};
    const double w = play->playerView()->width();
    struct Case {
        const char* what;
        ui::Point from, to;
        int volume;     // the sign of the volume's change
        int brightness; // the sign of the brightness's change
    };
    const std::vector<Case> cases{
        {"up on the right: louder", {w * 0.75, 500}, {w * 0.75, 350}, +1, 0},
        {"down on the right: softer", {w * 0.75, 300}, {w * 0.75, 520}, -1, 0},
        {"down on the left: darker", {w * 0.25, 300}, {w * 0.25, 450}, 0, -1},
    };
    // Differences smaller than 1e-9 count as no change. For example, 0.5 to 0.5 gives 0, and 0.5
    // to 0.6 gives +1.
    auto sign = [](double d) { return std::abs(d) < 1e-9 ? 0 : d > 0 ? 1 : -1; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double volume = media::SystemVolume::shared().value();
        double brightness = media::ScreenBrightness::shared().value();
        input.drag(c.from, c.to, 10, 0.05);
        // One more second lets the effects of the drag take hold before the values are read.
        loop.advance(1);
        EXPECT_EQ(sign(media::SystemVolume::shared().value() - volume), c.volume);
        EXPECT_EQ(sign(media::ScreenBrightness::shared().value() - brightness), c.brightness);
    }
}

TEST_F(PlayScreenWindowTest, TheWindowShowsThePlayScreenWithItsPictureAsItIsDrawn) {
    ASSERT_TRUE(waitForPicture()) << "no picture came";
    window->layoutIfNeeded();
    ASSERT_TRUE(play->playerView()->isMaskShowing()) << "the controls show over the picture";
    host->presentIfNeeded();
    // A few pictures go in without the views being drawn again.
    const uint64_t drawings = host->viewTreeDrawings();
    auto slot = play->playerView()->playerLayer()->player()->frames();
    for (int i = 0; i < 3; ++i) {
        uint64_t serial = slot->serial();
        // Each pass waits up to 5 seconds for the frame slot's serial to change, meaning a new
        // picture has arrived.
        ASSERT_TRUE(loop.runUntil([&] { return slot->serial() != serial; }, 5.0));
        EXPECT_TRUE(host->presentIfNeeded());
    }
    // Three presented frames may cause at most one view-tree drawing, from the screen's own
    // changes.
    EXPECT_LE(host->viewTreeDrawings(), drawings + 1) << "the screen's own changes only";

    // Compared with the drawing at a still moment.
    play->playerView()->player()->pause();
    uint64_t last = slot->serial();
    // quiet counts consecutive 0.1-second checks with an unchanged serial, and any new frame
    // resets it to 0. Three in a row mean the picture is still.
    for (int quiet = 0; quiet < 3;) {
        // The predicate is always false, so this simply runs the loop for 0.1 seconds.
        loop.runUntil([] { return false; }, 0.1);
        quiet = slot->serial() == last ? quiet + 1 : 0;
        last = slot->serial();
    }
    host->presentIfNeeded();
    auto shown = host->presentedImage();
    ASSERT_TRUE(shown);
    // What a person sees in the window, next to the platform's own drawing of the same moment.
    const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
    auto folder = std::filesystem::path(dir ? dir : ".") / "renders" / "window";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(shown->writePng((folder / "play_screen.png").string()));
    renderToFile(*window, "window/play_screen_drawn");
    // The view is rendered at scale 2, and the checks below require it to match the presented
    // image's pixel size.
    auto drawn = ui::renderImage(*window, 2);
    ASSERT_EQ(shown->pixelWidth(), drawn->pixelWidth());
    ASSERT_EQ(shown->pixelHeight(), drawn->pixelHeight());
    long far = 0;
    for (int y = 0; y < drawn->pixelHeight(); ++y)
        for (int x = 0; x < drawn->pixelWidth(); ++x) {
            ui::Color p = shown->pixelAt(x, y), q = drawn->pixelAt(x, y);
            // A pixel counts as far when any colour channel differs by more than 0.25.
            if (std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 0.25)
                ++far;
        }
    // Fewer than 2% of all pixels may differ that much.
    EXPECT_LT(double(far) / (double(drawn->pixelWidth()) * drawn->pixelHeight()), 0.02);
}

} // namespace
