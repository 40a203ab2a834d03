#include "WindowFixture.h"

#include "TVPlayerSDK/TVPlayerSDKSettings.h"

#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/ThreadReaper.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/VideoLayer.h"
#include "support/StreamServer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// How far two pictures are apart: the mean channel difference and the share of pixels off by more than a quarter
// of the range. Scaling the same picture by two routes (with and without the colour planes' own interpolation)
// moves sharp edges by a pixel, which a misplaced picture or a lost view would far exceed.
struct Difference {
    double mean = 0;
    double farShare = 0;
};

Difference compare(const ui::Image& a, const ui::Image& b) {
    Difference d;
    long far = 0;
    double sum = 0;
    const int w = std::min(a.pixelWidth(), b.pixelWidth()), h = std::min(a.pixelHeight(), b.pixelHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ui::Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            double most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            sum += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) / 3;
            if (most > 0.25)
                ++far;
        }
    d.mean = sum / (double(w) * h);
    d.farShare = double(far) / (double(w) * h);
    return d;
}

std::string renderPath(const std::string& name) {
    const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
    std::string folder = std::string(dir ? dir : ".") + "/renders/window";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// A player on the stand-in's live stream, shown by a video layer in the window. The media keeps real time.
class VideoWindowTest : public WindowHostTest {
protected:
    void SetUp() override {
        WindowHostTest::SetUp();
        if (HasFatalFailure())
            return;
        saved = media::PlayerItem::defaultOptions();
        media::PlayerItemOptions quick;
        quick.openTimeout = 5;
        quick.readTimeout = 2;
        quick.liveStartIndex = -2;
        quick.likelyToKeepUpSeconds = 1.0;
        media::PlayerItem::setDefaultOptions(quick);
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        win->setBackgroundColor(ui::Color::white());
        // The stand-in signs its URLs as the streaming library does; the manual clock stands still, so the key
        // stays fresh for every reload of the playlist.
        TVPlayerSDKSettings::reset();
        auto item = media::PlayerItem::create(stream.liveUrl("window"));
        ASSERT_TRUE(item);
        player = media::Player::create(item);
        playerLayer = media::PlayerLayer::create(player);
        video = std::make_shared<ui::VideoLayer>();
        video->showPlayerLayer(playerLayer);
        player->play();
        ASSERT_TRUE(loop.runUntil([&] { return playerLayer->isReadyForDisplay(); }, 10)) << "no picture came";
    }
    void TearDown() override {
        video.reset();
        playerLayer.reset();
        player.reset();
        stream.stop();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        media::PlayerItem::setDefaultOptions(saved);
        TVPlayerSDKSettings::reset();
        WindowHostTest::TearDown();
    }

    uint64_t serial() const { return player->frames()->serial(); }
    // Runs until the next picture has been decoded.
    bool nextPicture() {
        uint64_t now = serial();
        return loop.runUntil([&] { return serial() != now; }, 5);
    }
    // Pauses and waits until the pictures stop, so the window and a drawing can be compared.
    void holdStill() {
        player->pause();
        uint64_t last = serial();
        for (int quiet = 0; quiet < 3;) {
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            loop.runUntil([&] { return std::chrono::steady_clock::now() >= end; }, 1);
            quiet = serial() == last ? quiet + 1 : 0;
            last = serial();
        }
    }

    media::PlayerItemOptions saved;
    StreamServer stream;
    std::shared_ptr<media::Player> player;
    std::shared_ptr<media::PlayerLayer> playerLayer;
    std::shared_ptr<ui::VideoLayer> video;
};

TEST_F(VideoWindowTest, NewPicturesGoBetweenTheViewsWithoutDrawingThemAgain) {
    // Under the video: a coloured stage; over it: a see-through caption bar and an opaque badge on its corner.
    auto stage = std::make_shared<ui::View>(ui::Rect{0, 80, 375, 251});
    stage->setBackgroundColor(ui::Color::rgb255(20, 24, 32));
    win->addSubview(stage);
    video->setFrame({0, 20, 375, 211});
    stage->layer()->addSublayer(video);
    auto caption = std::make_shared<ui::View>(ui::Rect{0, 20, 375, 40});
    caption->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.5));
    auto title = std::make_shared<ui::Label>(ui::Rect{12, 8, 300, 24});
    title->setText("体育频道 · 直播中");
    title->setTextColor(ui::Color::white());
    caption->addSubview(title);
    stage->addSubview(caption);
    auto badge = std::make_shared<ui::View>(ui::Rect{315, 190, 50, 30});
    badge->setBackgroundColor(ui::Color::rgb255(232, 72, 60));
    stage->addSubview(badge);

    ASSERT_TRUE(host->presentIfNeeded());
    const uint64_t drawings = host->viewTreeDrawings();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(nextPicture());
        uint64_t frames = host->framesPresented();
        EXPECT_TRUE(host->presentIfNeeded()) << "picture " << i;
        EXPECT_EQ(host->framesPresented(), frames + 1);
        EXPECT_FALSE(host->presentIfNeeded()) << "the same picture is not drawn twice";
    }
    EXPECT_EQ(host->viewTreeDrawings(), drawings) << "new pictures drew the views again";

    holdStill();
    host->presentIfNeeded();
    auto shown = host->presentedImage();
    auto drawn = ui::renderImage(*win, 2);
    ASSERT_TRUE(shown && drawn);
    shown->writePng(renderPath("video_between_views.png"));
    Difference d = compare(*shown, *drawn);
    EXPECT_LT(d.mean, 0.01);
    EXPECT_LT(d.farShare, 0.02);
    // The badge stays on top of the picture, the caption tints it, the stage around it is untouched.
    EXPECT_EQ(shown->pixelAt(2 * 340, 2 * (80 + 205)), ui::Color::rgb255(232, 72, 60));
    EXPECT_EQ(shown->pixelAt(2 * 100, 2 * 320), ui::Color::rgb255(20, 24, 32)); // under the video
    EXPECT_EQ(shown->pixelAt(2 * 20, 2 * 200), ui::Color::rgb255(20, 24, 32));  // the bar beside the picture
    EXPECT_EQ(shown->pixelAt(2 * 200, 2 * 40), ui::Color::white());

    // A change of the views draws them again, with the picture still between them.
    badge->setHidden(true);
    EXPECT_TRUE(host->presentIfNeeded());
    EXPECT_EQ(host->viewTreeDrawings(), drawings + 1);
    d = compare(*host->presentedImage(), *ui::renderImage(*win, 2));
    EXPECT_LT(d.mean, 0.01);
    EXPECT_LT(d.farShare, 0.02);
}

TEST_F(VideoWindowTest, EveryFittingAndClipShowsAsTheDrawingDoes) {
    struct Case {
        const char* what;
        ui::Rect box;   // the video's container, in the window
        bool clips;     // the container clips what lies outside it
        double opacity; // the container's
        ui::VideoGravity gravity;
        ui::Rect layer; // the video layer in the container
        bool split;     // new pictures go in without drawing the views again
    };
    const std::vector<Case> cases{
        {"fit, bars beside", {0, 100, 375, 400}, false, 1, ui::VideoGravity::ResizeAspect, {0, 0, 375, 400}, true},
        {"fill, cropped by the layer",
         {0, 100, 375, 200},
         false,
         1,
         ui::VideoGravity::ResizeAspectFill,
         {0, 0, 375, 200},
         true},
        {"stretch", {40, 60, 300, 500}, false, 1, ui::VideoGravity::Resize, {0, 0, 300, 500}, true},
        {"half scrolled out of a clipping box",
         {20, 200, 335, 150},
         true,
         1,
         ui::VideoGravity::ResizeAspect,
         {0, -90, 335, 190},
         true},
        {"partly off the window",
         {-100, 500, 375, 300},
         false,
         1,
         ui::VideoGravity::ResizeAspect,
         {0, 0, 375, 300},
         true},
        {"in a see-through container: drawn whole",
         {0, 100, 375, 300},
         false,
         0.6,
         ui::VideoGravity::ResizeAspect,
         {0, 0, 375, 300},
         false},
    };
    auto cover = std::make_shared<ui::Label>(ui::Rect{0, 280, 375, 40});
    cover->setText("节目单");
    cover->setBackgroundColor(ui::Color::rgb255(255, 255, 255, 0.7));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = std::make_shared<ui::View>(c.box);
        box->setBackgroundColor(ui::Color::rgb255(40, 40, 40));
        box->setClipsToBounds(c.clips);
        box->setAlpha(c.opacity);
        video->setVideoGravity(c.gravity);
        video->setFrame(c.layer);
        box->layer()->addSublayer(video);
        win->addSubview(box);
        win->addSubview(cover);
        player->play();
        ASSERT_TRUE(host->presentIfNeeded());
        uint64_t drawings = host->viewTreeDrawings();
        ASSERT_TRUE(nextPicture());
        EXPECT_TRUE(host->presentIfNeeded());
        EXPECT_EQ(host->viewTreeDrawings() == drawings, c.split);

        holdStill();
        host->presentIfNeeded();
        Difference d = compare(*host->presentedImage(), *ui::renderImage(*win, 2));
        EXPECT_LT(d.mean, 0.01);
        EXPECT_LT(d.farShare, 0.02);

        video->removeFromSuperlayer();
        box->removeFromSuperview();
        cover->removeFromSuperview();
    }
}

} // namespace
