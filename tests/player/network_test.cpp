/*
 * Tests how the player view reacts when the device's network kind changes: it pauses and asks for
 * consent on a cellular network, keeps an accepted consent for the whole process, leaves the
 * screen on refusal, and restarts a failed route when a usable network appears. Each test starts a
 * one-route view through the fixture, waits for a settled state, then drives the network through
 * switchTo. The alert list and the consent flag in AppState are shared by every view, so the last
 * test dismisses leftover alerts and tears its view down before the next case.
 */
#include "PlayerViewFixture.h"

#include "core/util/AppState.h"
#include "platform/device/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "player/OrvPlayerBottomLayer.h"

namespace {

using device::NetworkKind;
using State = OrvPlayerView::State;

class PlayerNetworkTest : public PlayerViewTest {
protected:
    // The view learns of the change through the loop, so the loop runs until idle before
    // returning; without that, assertions would still see the old state.
    void switchTo(NetworkKind kind) {
        device::Device::setNetworkKind(kind);
        loop.runUntilIdle();
    }
    // Returns null unless exactly one alert is visible, so asserting on the result fails on two
    // stacked alerts as well as on none.
    static std::shared_ptr<ui::AlertView> onlyAlert() {
        auto alerts = ui::AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }
};

TEST_F(PlayerNetworkTest, CellularPausesAndAsksOnceAndContinuePlaysForTheRestOfTheProcess) {
    start({route(1, goodUrl())});
    ASSERT_TRUE(waitForState(State::StatePlaying));

    // Going from the playing state to a cellular kind pauses playback, and the play button drops
    // its selection to match.
    switchTo(NetworkKind::Cellular3G);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(view->bottomLayer()->playBtn()->isSelected());
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "是否在非wifi环境下播放视频？");
    EXPECT_EQ(alert->transitionStyle, ui::AlertTransitionStyle::DropDown);
    EXPECT_EQ(alert->backgroundStyle, ui::AlertBackgroundStyle::Solid);
    ASSERT_EQ(alert->buttonCount(), 2u);
    EXPECT_EQ(alert->buttonTitle(0), "停止播放");
    EXPECT_EQ(alert->buttonType(0), ui::AlertButtonType::Default);
    EXPECT_EQ(alert->buttonTitle(1), "继续播放");
    EXPECT_EQ(alert->buttonType(1), ui::AlertButtonType::Destructive);

    // While the question is open nothing resumes playback: not the play button, not a route change of the audio
    // output, not a second switch of network (which asks nothing more).
    view->didPlayControl(false);
    media::AudioSession::shared().simulateRouteChange(media::RouteChangeReason::OldDeviceUnavailable);
    switchTo(NetworkKind::WiFi);
    switchTo(NetworkKind::Cellular4G);
    EXPECT_FALSE(playing());
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);

    // Button 1 continues: the consent lands in AppState rather than on the view, the alert closes,
    // and no back navigation is recorded.
    alert->tapButton(1);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(AppState::shared().showNetworkWarning());
    EXPECT_TRUE(playing());
    EXPECT_EQ(recorder->backs, 0);

    // A later view in the same process does not ask again.
    view->stopPlay();
    view.reset();
    switchTo(NetworkKind::WiFi);
    start({route(2, goodUrl("next"))});
    switchTo(NetworkKind::Cellular2G);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(playing());
}

TEST_F(PlayerNetworkTest, AQuestionThatCouldNotBeShownBlocksNothingAndIsAskedAgain) {
    start({route(1, goodUrl())});
    ASSERT_TRUE(waitForState(State::StatePlaying));
    {
        // Another window takes the key and goes away: for a moment there is no key window to ask on.
        auto other = std::make_shared<ui::Window>(ui::Screen::bounds());
        other->makeKeyAndVisible();
    }
    // The temporary window was released at the end of the block, which leaves no key window; this
    // assertion guards the test's premise.
    ASSERT_FALSE(ui::Window::keyWindow());
    switchTo(NetworkKind::Cellular3G);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_FALSE(playing()) << "no consent yet";

    // didPlayControl(false) is what a tap on the unselected play button reports; with no alert on
    // screen, nothing holds it back.
    view->didPlayControl(false);
    EXPECT_TRUE(playing()) << "the play button is not held by a question nobody sees";

    // Making the window key again does not raise the question by itself; only the next switch to a
    // cellular kind does, hence WiFi and then 4G.
    window->makeKeyAndVisible();
    switchTo(NetworkKind::WiFi);
    switchTo(NetworkKind::Cellular4G);
    auto alert = onlyAlert();
    ASSERT_TRUE(alert) << "asked once there is a window";
    alert->tapButton(1);
    EXPECT_TRUE(playing());
}

TEST_F(PlayerNetworkTest, StopLeavesTheScreenWithoutConsent) {
    start({route(1, goodUrl())});
    switchTo(NetworkKind::Cellular4G);
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    // Button 0 stops: exactly one back navigation is recorded, and the consent flag stays false.
    alert->tapButton(0);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(recorder->backs, 1);
    EXPECT_FALSE(AppState::shared().showNetworkWarning());
    EXPECT_FALSE(playing());
}

TEST_F(PlayerNetworkTest, ContinueAfterAFailureStartsTheRouteAgain) {
    start({route(1, deadUrl())});
    ASSERT_TRUE(waitForState(State::StateFailed));
    switchTo(NetworkKind::Cellular3G);
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(view->state(), State::StateFailed) << "the question comes before any restart";
    // The dead server is reconfigured only after the alert is up, so the view is still Failed when
    // the question appears, and the restarted route can then load.
    dead.setPlaylistStatus(0);
    dead.setKeyTolerance(1e9);
    alert->tapButton(1);
    // Continuing on a failed view restarts it at once, so Buffering is already visible right after
    // the tap.
    EXPECT_EQ(view->state(), State::StateBuffering);
    ASSERT_TRUE(waitForState(State::StatePlaying));
}

// What a change of network does to a view, by the kind it changes to, the app-wide consent and whether the view
// had failed.
TEST_F(PlayerNetworkTest, NetworkChangesByKindConsentAndState) {
    // from is the kind in force when the view starts and to is the kind switched to; consent seeds
    // AppState; failed picks the dead route; restarts expects a new player item; asks expects one
    // alert.
    struct Case {
        const char* name;
        NetworkKind from, to;
        bool consent;
        bool failed;
        bool restarts;
        bool asks;
    };
    // For example, "cellular without consent after a failure" starts on WiFi with a dead route,
    // switches to 2G, and expects the same player item, a Failed state, no playback and one alert.
    const Case cases[] = {
        {"wifi back after a failure", NetworkKind::None, NetworkKind::WiFi, false, true, true, false},
        {"wifi while playing", NetworkKind::Cellular3G, NetworkKind::WiFi, false, false, false, false},
        {"cellular with consent after a failure", NetworkKind::WiFi, NetworkKind::Cellular3G, true, true, true, false},
        {"cellular with consent while playing", NetworkKind::WiFi, NetworkKind::Cellular4G, true, false, false, false},
        {"lost network after a failure", NetworkKind::WiFi, NetworkKind::None, false, true, false, false},
        {"LTE counts as another network", NetworkKind::None, NetworkKind::CellularLTE, false, true, true, false},
        {"cellular without consent after a failure", NetworkKind::WiFi, NetworkKind::Cellular2G, false, true, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting kind is set before start so the view begins under it, and only the later
        // switch counts as a change.
        switchTo(c.from);
        AppState::shared().setShowNetworkWarning(c.consent);
        start({route(1, c.failed ? deadUrl() : goodUrl())});
        const int settled = c.failed ? State::StateFailed : State::StatePlaying;
        ASSERT_TRUE(waitForState(settled));
        // A restarted route opens and then waits for its pictures, so what follows is seen before it settles.
        dead.setPlaylistStatus(0);
        dead.setKeyTolerance(1e9);
        // Holding segments keeps a restarted route in Buffering, so the state check below cannot
        // race its way to Playing.
        dead.setHoldSegments(true);
        auto before = view->playerItem();
        switchTo(c.to);
        // A restart shows up as a different player item object.
        EXPECT_EQ(view->playerItem() != before, c.restarts);
        EXPECT_EQ(view->state(), c.restarts ? State::StateBuffering : settled);
        // A view plays afterwards if it was playing and was not disturbed, or if it restarted; a
        // failed view that does not restart stays stopped.
        EXPECT_EQ(playing(), !c.failed || c.restarts);
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), c.asks ? 1u : 0u);
        // Dismissing leftover alerts keeps the next case's alert count from starting above zero.
        for (auto& a : ui::AlertView::visibleAlerts())
            a->dismiss(false);
        view->stopPlay();
        view->removeFromSuperview();
        view.reset();
        // These restore the dead server's failing setup, so the next case's deadUrl fails again.
        dead.setHoldSegments(false);
        dead.setPlaylistStatus(404);
    }
}

} // namespace
