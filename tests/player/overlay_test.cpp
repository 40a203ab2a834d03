/*
 * Exercises the player view's overlay through the PlayerViewTest fixture: the nav and bottom bars,
 * the lock, the route, programme and share panels, and the pan that sets volume or brightness.
 * Each test starts a held route through startHeld, then drives the view with simulated touches,
 * direct calls and advances of the fake clock in loop. The overlay's two states are read in two
 * ways: the bars' alpha changes when a show or hide starts, while isMaskShowing only changes once
 * the kOverlayAnimation has run. Rotation goes through turn, which lays the window out so that
 * frames can be checked straight after.
 */
#include "PlayerViewFixture.h"

#include "platform/media/PlayerLayer.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"
#include "player/OrvPlayerBillLayer.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerLockLayer.h"
#include "player/OrvPlayerNavLayer.h"
#include "player/OrvPlayerShareLayer.h"

namespace {

// The overlay needs a started route but no pictures: the stream holds its segments, so the route stays in its
// start (the tests keep well inside its 15-second time-out).
class PlayerOverlayTest : public PlayerViewTest {
protected:
    // Holding segments has to come after the base set-up, which builds the stream, and is undone
    // in TearDown before the base tears it down.
    void SetUp() override {
        PlayerViewTest::SetUp();
        stream.setHoldSegments(true);
    }
    void TearDown() override {
        stream.setHoldSegments(false);
        PlayerViewTest::TearDown();
    }
    // Both routes point at good addresses and only the first takes the zoom. The touch simulator
    // is made after start, so it works on the window as the started view left it.
    void startHeld(int64_t zoom = 2) {
        start({route(1, goodUrl(), 1, zoom), route(2, goodUrl("spare"))});
        touch = std::make_unique<ui::TouchSimulator>(window);
    }
    ui::Point centre() const { return {view->width() / 2, view->height() / 2}; }
    // Each layer must be fully opaque. barsHidden below needs both to be fully transparent, so the
    // two checks are not simple opposites of each other.
    bool barsShown() const {
        return view->navLayer()->layerView()->alpha() == 1 && view->bottomLayer()->layerView()->alpha() == 1;
    }
    bool barsHidden() const {
        return view->navLayer()->layerView()->alpha() == 0 && view->bottomLayer()->layerView()->alpha() == 0;
    }
    // Laying out at once makes frames, button states and the video gravity reflect the new
    // orientation before the next check.
    void turn(ui::DeviceOrientation o) {
        ui::InterfaceRotation::setDeviceOrientation(o);
        window->layoutIfNeeded();
    }
    std::unique_ptr<ui::TouchSimulator> touch;
};

TEST_F(PlayerOverlayTest, ItHidesFiveSecondsAfterAStartAndATapTogglesIt) {
    startHeld();
    EXPECT_TRUE(view->isMaskShowing());
    EXPECT_TRUE(barsShown());
    EXPECT_FALSE(view->lockLayer()->isVisible()) << "the lock shows in landscape only";
    EXPECT_FALSE(view->lineLayer()->isVisible());
    EXPECT_FALSE(view->billLayer()->isVisible());
    EXPECT_FALSE(view->shareLayer()->isVisible());

    // Stopping 0.1 s short and then stepping 0.1 s pins the hide to exactly kAutoHideDelay after
    // the start.
    loop.advance(OrvPlayerView::kAutoHideDelay - 0.1);
    EXPECT_TRUE(barsShown());
    loop.advance(0.1);
    // The alpha drops as soon as the hide begins. That is why barsHidden holds here while
    // isMaskShowing below is still true.
    EXPECT_TRUE(barsHidden());
    EXPECT_TRUE(ui::StatusBar::isHidden());
    EXPECT_EQ(ui::StatusBar::lastAnimation(), ui::StatusBarAnimation::Fade);
    EXPECT_TRUE(view->isMaskShowing()) << "the flag changes when the 0.5 s animation ends";
    loop.advance(OrvPlayerView::kOverlayAnimation);
    EXPECT_FALSE(view->isMaskShowing());

    // A tap shows it (once the double tap has failed); five seconds after the show it hides by itself.
    touch->tap(centre());
    // A single tap only counts after kTapInterval, once it can no longer become a double tap.
    touch->wait(ui::TapGestureRecognizer::kTapInterval);
    EXPECT_TRUE(barsShown());
    EXPECT_FALSE(ui::StatusBar::isHidden());
    loop.advance(OrvPlayerView::kOverlayAnimation);
    EXPECT_TRUE(view->isMaskShowing());
    // The auto-hide is armed when the show animation ends. This wait covers the five-second delay
    // plus the hide animation that follows it.
    loop.advance(OrvPlayerView::kAutoHideDelay + OrvPlayerView::kOverlayAnimation);
    EXPECT_FALSE(view->isMaskShowing());
    EXPECT_TRUE(barsHidden());

    // With the overlay showing, a tap hides it.
    touch->tap(centre());
    // This waits for the show to finish, so the next tap meets a showing overlay and is taken as a
    // hide.
    touch->wait(ui::TapGestureRecognizer::kTapInterval + OrvPlayerView::kOverlayAnimation);
    ASSERT_TRUE(view->isMaskShowing());
    touch->tap(centre());
    touch->wait(ui::TapGestureRecognizer::kTapInterval + OrvPlayerView::kOverlayAnimation);
    EXPECT_FALSE(view->isMaskShowing());
    EXPECT_TRUE(barsHidden());
}

TEST_F(PlayerOverlayTest, AShowThatEndsAfterStopPlayArmsNoAutoHide) {
    startHeld();
    loop.advance(OrvPlayerView::kAutoHideDelay + OrvPlayerView::kOverlayAnimation);
    ASSERT_FALSE(view->isMaskShowing());

    // The show is still animating when stopPlay runs. Its completion must not arm the auto-hide,
    // which pendingCount confirms by finding no delayed calls on the view.
    view->animateShow();
    view->stopPlay();
    loop.advance(OrvPlayerView::kOverlayAnimation);
    EXPECT_TRUE(view->isMaskShowing()) << "the show itself still completes";
    EXPECT_EQ(rt::DelayedCalls::pendingCount(view.get()), 0u) << "no timed action of the player is armed";
    loop.advance(OrvPlayerView::kAutoHideDelay + OrvPlayerView::kOverlayAnimation);
    EXPECT_TRUE(barsShown()) << "nothing hid the overlay after the stop";
}

TEST_F(PlayerOverlayTest, ADoubleTapPlaysAndIsNoSingleTap) {
    startHeld();
    // Pausing first unselects the play button, so the double tap's effect can be seen when the
    // button is selected again.
    view->pause();
    ASSERT_FALSE(view->bottomLayer()->playBtn()->isSelected());
    touch->doubleTap(centre());
    // One second is well past kTapInterval, so a pending single tap would have fired and hidden
    // the overlay by now.
    touch->wait(1.0);
    EXPECT_TRUE(view->bottomLayer()->playBtn()->isSelected());
    EXPECT_TRUE(playing());
    EXPECT_TRUE(view->isMaskShowing());
    EXPECT_TRUE(barsShown());
}

TEST_F(PlayerOverlayTest, TapsOnTheBarsStayWithTheBars) {
    startHeld();
    // The point lies inside the nav bar. Taps there are consumed by the bar, so the overlay stays
    // shown.
    touch->tap(ui::Point{view->width() / 2, 25}); // an empty part of the top bar
    touch->wait(1.0);
    EXPECT_TRUE(view->isMaskShowing());
    EXPECT_TRUE(barsShown());

    // The play button of the bottom bar pauses, and plays again.
    auto play = view->bottomLayer()->playBtn();
    ASSERT_TRUE(play->isSelected());
    // Tapping the button directly toggles it at once, with no tap-interval wait.
    touch->tap(play);
    EXPECT_FALSE(play->isSelected());
    EXPECT_FALSE(playing());
    touch->tap(play);
    EXPECT_TRUE(play->isSelected());
    EXPECT_TRUE(playing());
    EXPECT_TRUE(view->isMaskShowing());
}

TEST_F(PlayerOverlayTest, PanelsShareTheBandAboveTheBottomBarInPortrait) {
    startHeld();
    const double w = view->width(), h = view->height();
    view->didChannelBill(true);
    window->layoutIfNeeded();
    EXPECT_TRUE(view->billLayer()->isVisible());
    view->didChangeLine(true);
    window->layoutIfNeeded();
    EXPECT_TRUE(view->lineLayer()->isVisible());
    EXPECT_FALSE(view->billLayer()->isVisible()) << "one panel at a time in portrait";
    // Both panels take the same 170-point band, whose top is 215 points above the bottom. On a
    // 667-point-high view that is y 452 to 622, which leaves 45 points for the bottom bar.
    EXPECT_EQ(view->lineLayer()->frame(), (ui::Rect{{0, h - 215}, {w, 170}}));
    EXPECT_EQ(view->billLayer()->frame(), (ui::Rect{{0, h - 215}, {w, 170}}));
    EXPECT_TRUE(barsShown());

    // Toggling re-arms the auto-hide; hiding the overlay closes the panels and unselects their buttons.
    loop.advance(3);
    // Calling this again at t=3 moves the auto-hide to t=8. The line panel is still open at t=7
    // even though the first deadline (t=5) has passed.
    view->didChangeLine(true);
    loop.advance(4);
    EXPECT_TRUE(view->lineLayer()->isVisible());
    view->bottomLayer()->routeBtn()->setSelected(true);
    // This reaches t=8 plus the hide animation. Hiding the overlay closes the panel and unselects
    // the route button that was selected just before.
    loop.advance(1 + OrvPlayerView::kOverlayAnimation);
    EXPECT_FALSE(view->lineLayer()->isVisible());
    EXPECT_FALSE(view->bottomLayer()->routeBtn()->isSelected());
    // Closing a panel that is already closed leaves it closed.
    view->didChangeLine(false);
    EXPECT_FALSE(view->lineLayer()->isVisible());
}

TEST_F(PlayerOverlayTest, LandscapeGivesPanelsTheRightEdgeAndTheVideoItsZoom) {
    startHeld(/*zoom=*/1);
    // In portrait the gravity is ResizeAspect whatever the zoom. The zoom only applies once in
    // landscape.
    EXPECT_EQ(view->playerLayer()->videoGravity(), media::VideoGravity::ResizeAspect) << "portrait always fits";

    turn(ui::DeviceOrientation::LandscapeLeft);
    ASSERT_TRUE(ui::isLandscape(ui::InterfaceRotation::interfaceOrientation()));
    const double w = view->width(), h = view->height();
    ASSERT_GT(w, h);
    EXPECT_TRUE(view->bottomLayer()->screenBtn()->isSelected());
    // A zoom of 1 maps to ResizeAspectFill, and StretchIsTheZoomOfAnyOtherValue shows 7 mapping to
    // Resize.
    EXPECT_EQ(view->playerLayer()->videoGravity(), media::VideoGravity::ResizeAspectFill);
    EXPECT_TRUE(view->lockLayer()->isVisible()) << "the lock shows beside visible bars in landscape";
    // The lock is 50 by 50 points, 12 points from the left edge and centred vertically. On a
    // 375-point-high view its top is at 162.5.
    EXPECT_EQ(view->lockLayer()->frame(), (ui::Rect{{12, (h - 50) / 2}, {50, 50}}));

    view->didChangeLine(true);
    window->layoutIfNeeded();
    // In landscape, opening a panel hides the bars and the lock together.
    EXPECT_TRUE(barsHidden());
    EXPECT_FALSE(view->lockLayer()->isVisible());
    // The landscape panels hug the right edge at full height: 150 points wide for routes and 260
    // for programmes.
    EXPECT_EQ(view->lineLayer()->frame(), (ui::Rect{{w - 150, 0}, {150, h}}));
    view->didChannelBill(true);
    window->layoutIfNeeded();
    EXPECT_EQ(view->billLayer()->frame(), (ui::Rect{{w - 260, 0}, {260, h}}));

    turn(ui::DeviceOrientation::Portrait);
    EXPECT_FALSE(view->bottomLayer()->screenBtn()->isSelected());
    EXPECT_EQ(view->playerLayer()->videoGravity(), media::VideoGravity::ResizeAspect);
    // The panel opened in landscape is still open, and in portrait the bars show alongside it.
    EXPECT_TRUE(barsShown()) << "an open panel in portrait brings the bars back";
    EXPECT_FALSE(view->lockLayer()->isVisible());
}

TEST_F(PlayerOverlayTest, StretchIsTheZoomOfAnyOtherValue) {
    startHeld(/*zoom=*/7);
    turn(ui::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(view->playerLayer()->videoGravity(), media::VideoGravity::Resize);
}

TEST_F(PlayerOverlayTest, TheLockTellsTheScreenAndHoldsFullScreen) {
    startHeld();
    turn(ui::DeviceOrientation::LandscapeLeft);
    auto lock = view->lockLayer()->lockBtn();
    // Taps far enough apart that the view's double tap does not take the second.
    touch->tap(lock);
    EXPECT_TRUE(view->islock());
    EXPECT_TRUE(lock->isSelected());
    touch->wait(1);
    touch->tap(lock);
    EXPECT_FALSE(view->islock());
    touch->wait(1);
    touch->tap(lock);
    // The recorder gets one entry per toggle, in order, so the screen is told of every change.
    EXPECT_EQ(recorder->locks, (std::vector<bool>{true, false, true}));

    // Keeping landscape while locked is the screen's part; the view itself, locked, leaves its full-screen state
    // and the picture's fitting alone when it hears of portrait.
    turn(ui::DeviceOrientation::Portrait);
    ASSERT_TRUE(ui::isPortrait(ui::InterfaceRotation::interfaceOrientation()));
    EXPECT_TRUE(view->bottomLayer()->screenBtn()->isSelected());
}

TEST_F(PlayerOverlayTest, VerticalPansSetTheVolumeOnTheRightAndTheBrightnessOnTheLeft) {
    startHeld();
    ASSERT_TRUE(view->volumeViewSlider());
    std::vector<double> speeds;
    // The extra target records the vertical velocity of every Changed event, so the expected
    // change can be worked out the same way the view does it.
    view->panRecognizer()->addTarget([&](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureState::Changed)
            speeds.push_back(static_cast<ui::PanGestureRecognizer&>(g).velocityInView(view.get()).y);
    });
    // Each event adds velocity divided by -10000, so an upward pan raises the value. A velocity of
    // -200 points per second adds 0.02.
    auto expectedRise = [&] {
        float sum = 0;
        for (double v : speeds)
            sum += static_cast<float>(v / -10000);
        return sum;
    };

    const double w = view->width();
    // An upward pan in the right three-quarters position changes the volume from its starting 0.5
    // and leaves the brightness alone.
    touch->pan({w * 0.75, 500}, {w * 0.75, 300}, 10, 1.0);
    ASSERT_FALSE(speeds.empty());
    EXPECT_NEAR(media::SystemVolume::shared().value(), 0.5 + expectedRise(), 1e-6);
    EXPECT_GT(media::SystemVolume::shared().value(), 0.5);
    EXPECT_DOUBLE_EQ(media::ScreenBrightness::shared().value(), 0.5);
    EXPECT_FALSE(view->isVolume()) << "the end of a pan goes back to brightness";

    speeds.clear();
    // A downward pan in the left half lowers the brightness. Running the loop until idle lets the
    // brightness indicator appear.
    touch->pan({w * 0.25, 300}, {w * 0.25, 400}, 10, 1.0);
    EXPECT_NEAR(media::ScreenBrightness::shared().value(), 0.5 + expectedRise(), 1e-6);
    EXPECT_LT(media::ScreenBrightness::shared().value(), 0.5);
    loop.runUntilIdle();
    EXPECT_TRUE(media::BrightnessIndicator::shared().isVisible());

    // A pan that starts mostly sideways, in the right half, leaves the choice as it was: brightness.
    const double volume = media::SystemVolume::shared().value();
    const double brightness = media::ScreenBrightness::shared().value();
    speeds.clear();
    // The pan starts mostly sideways, so it does not switch to volume. Its net upward motion of 50
    // points still raises the brightness.
    touch->pan({w * 0.9, 450}, {w * 0.6, 400}, 10, 1.0);
    EXPECT_DOUBLE_EQ(media::SystemVolume::shared().value(), volume);
    EXPECT_NEAR(media::ScreenBrightness::shared().value(), brightness + expectedRise(), 1e-6);
    EXPECT_GT(media::ScreenBrightness::shared().value(), brightness);
}

TEST_F(PlayerOverlayTest, TheShareButtonHidesTheControlsAndShowsTheSharePanel) {
    startHeld();
    // The call hides the bars at once and opens the share panel. After the hide animation only the
    // mask flag changes, and the share panel stays open.
    view->navLayer()->didShareBtn();
    EXPECT_TRUE(barsHidden());
    EXPECT_TRUE(view->shareLayer()->isVisible());
    loop.advance(OrvPlayerView::kOverlayAnimation);
    EXPECT_FALSE(view->isMaskShowing());
    EXPECT_TRUE(view->shareLayer()->isVisible()) << "hiding the overlay leaves the share panel alone";
}

} // namespace
