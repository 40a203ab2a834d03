/*
 * Tests the shared media-session objects: the audio session's category and route changes, the
 * system volume and screen brightness levels, the volume view's slider, the brightness indicator's
 * timed hide, and reachability following the device's network kind. Recorder subscribes to one
 * notification name and keeps every post it sees. The fixture installs a manual clock at 1000 s
 * and resets the loop and every shared object before and after each test, so no state carries
 * over. Changes are posted to the main loop, so tests first check that nothing arrived inside the
 * setting call, then run the loop until idle.
 */
#include "platform/device/Device.h"
#include "platform/media/AudioSession.h"
#include "platform/media/BrightnessIndicator.h"
#include "platform/media/Reachability.h"
#include "platform/media/ScreenBrightness.h"
#include "platform/media/SystemVolume.h"
#include "platform/media/VolumeSlider.h"
#include "platform/media/VolumeView.h"
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects one notification name's posts until the test ends.
struct Recorder {
    // The Recorder's own address is the observer key. The destructor removes it by the same key,
    // so posts stop once the Recorder leaves scope.
    explicit Recorder(const std::string& name) : name(name) {
        rt::NotificationCenter::instance().addObserver(this, name,
                                                       [this](const rt::Notification& n) { notes.push_back(n); });
    }
    ~Recorder() { rt::NotificationCenter::instance().removeObserver(this); }
    std::string name;
    std::vector<rt::Notification> notes;
};

class MediaSessionTest : public ::testing::Test {
protected:
    // A manual clock lets loop.advance move time in exact steps, which the brightness indicator's
    // hide timer needs.
    void SetUp() override {
        clock = std::make_shared<rt::ManualClock>(1000.0);
        rt::Clock::install(clock);
        loop.reset();
        reset();
    }
    // The shared objects are reset while the loop and clock still exist, and only then is the
    // clock uninstalled.
    void TearDown() override {
        reset();
        loop.reset();
        rt::Clock::install(nullptr);
    }
    static void reset() {
        media::AudioSession::shared().resetForTesting();
        media::SystemVolume::shared().resetForTesting();
        media::ScreenBrightness::shared().resetForTesting();
        media::BrightnessIndicator::shared().resetForTesting();
        // This undoes setSliderAvailable(false) from the slider test, which would otherwise leave
        // later views without a slider.
        media::VolumeView::setSliderAvailable(true);
        device::Device::resetOverrides();
    }
    std::shared_ptr<rt::ManualClock> clock;
    rt::MainLoop& loop = rt::MainLoop::instance();
};

// The category takes effect at once and setCategory returns true, but the route-change notice
// waits for the loop. It carries CategoryChange as an int reason, and its object is the session.
TEST_F(MediaSessionTest, CategoryChangeIsAnnouncedLaterOnMainWithItsReason) {
    auto& session = media::AudioSession::shared();
    Recorder routes(media::AudioSession::kRouteChangeNotification);
    std::string error;
    EXPECT_TRUE(session.setCategory(media::AudioCategory::Playback, &error));
    EXPECT_EQ(session.category(), media::AudioCategory::Playback);
    EXPECT_TRUE(routes.notes.empty()) << "announced inside the call";
    loop.runUntilIdle();
    ASSERT_EQ(routes.notes.size(), 1u);
    EXPECT_EQ(routes.notes[0].userInfo.value(media::AudioSession::kRouteChangeReasonKey, -1),
              int(media::RouteChangeReason::CategoryChange));
    EXPECT_EQ(routes.notes[0].object, &session);

    // Setting the same category again changes no route.
    EXPECT_TRUE(session.setCategory(media::AudioCategory::Playback));
    loop.runUntilIdle();
    EXPECT_EQ(routes.notes.size(), 1u);
}

// The duplicate true is ignored, so three posts arrive: connect, disconnect, then the override.
// The thread is joined before the loop runs, so its post is already queued when the loop runs.
TEST_F(MediaSessionTest, HeadphonesAndSimulatedRouteChangesCarryTheirReasons) {
    auto& session = media::AudioSession::shared();
    Recorder routes(media::AudioSession::kRouteChangeNotification);
    session.setHeadphonesConnected(true);
    session.setHeadphonesConnected(true); // no change, no news
    session.setHeadphonesConnected(false);
    // A change raised off the main thread still arrives on it.
    std::thread other([&] { session.simulateRouteChange(media::RouteChangeReason::Override); });
    other.join();
    loop.runUntilIdle();
    std::vector<int> reasons;
    for (auto& n : routes.notes)
        reasons.push_back(n.userInfo.value(media::AudioSession::kRouteChangeReasonKey, -1));
    EXPECT_EQ(reasons, (std::vector<int>{int(media::RouteChangeReason::NewDeviceAvailable),
                                         int(media::RouteChangeReason::OldDeviceUnavailable),
                                         int(media::RouteChangeReason::Override)}));
    EXPECT_FALSE(session.headphonesConnected());
}

// The refusal covers one call only. The category stays SoloAmbient, the default after a reset, and
// the error text is passed back through the pointer.
TEST_F(MediaSessionTest, RefusedCategoryChangeReportsAndKeepsTheOldCategory) {
    auto& session = media::AudioSession::shared();
    session.failNextCategoryChange("session busy");
    std::string error;
    EXPECT_FALSE(session.setCategory(media::AudioCategory::Playback, &error));
    EXPECT_EQ(error, "session busy");
    EXPECT_EQ(session.category(), media::AudioCategory::SoloAmbient);
    EXPECT_TRUE(session.setCategory(media::AudioCategory::Playback)); // only the next one was refused
}

// Case holds a reference, so the same steps run against both shared levels. The Recorder is made
// inside the loop body, so each pass records only its own level.
TEST_F(MediaSessionTest, LevelsClampAnnounceChangesAndIgnoreRepeats) {
    struct Case {
        const char* name;
        media::DeviceLevel& level;
    };
    for (const Case& c :
         {Case{"volume", media::SystemVolume::shared()}, Case{"brightness", media::ScreenBrightness::shared()}}) {
        SCOPED_TRACE(c.name);
        Recorder changes(c.level.notificationName());
        // Worked through: 0.8 posts, 1.7 clamps to 1.0 and posts, 1.0 equals the value and posts
        // nothing, -0.3 clamps to 0.0 and posts. NaN leaves 0.0 with no post, so three values are
        // expected.
        c.level.setValue(0.8);
        c.level.setValue(1.7);  // clamped to 1
        c.level.setValue(1.0);  // no change
        c.level.setValue(-0.3); // clamped to 0
        c.level.setValue(std::nan(""));
        EXPECT_DOUBLE_EQ(c.level.value(), 0.0);
        EXPECT_TRUE(changes.notes.empty());
        loop.runUntilIdle();
        std::vector<double> values;
        for (auto& n : changes.notes)
            values.push_back(n.userInfo.value("value", -1.0));
        EXPECT_EQ(values, (std::vector<double>{0.8, 1.0, 0.0}));
    }
}

// The slider starts at 0.5. Writes go both ways with no loop run: setting the slider changes the
// system volume, and setting the volume moves the slider.
TEST_F(MediaSessionTest, VolumeSliderDrivesTheDeviceVolume) {
    auto view = media::VolumeView::create();
    auto slider = view->volumeSlider();
    ASSERT_TRUE(slider);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    // The pan gesture adds speed / -10000 per report: an upward pan of 2000 points a second raises by 0.2.
    slider->setValue(slider->value() + 2000.0f / 10000.0f);
    EXPECT_NEAR(media::SystemVolume::shared().value(), 0.7, 1e-6);
    media::SystemVolume::shared().setValue(0.1); // the hardware buttons move the slider too
    EXPECT_FLOAT_EQ(slider->value(), 0.1f);

    // While unavailable, a new view is made without a slider, and volumeSlider returns null.
    media::VolumeView::setSliderAvailable(false);
    EXPECT_FALSE(media::VolumeView::create()->volumeSlider());
}

// Each change shows the indicator once the loop runs. The hide timer restarts with each change:
// visible 0.8 s after the second change and hidden by 1.1 s after it, though 1.6 s have passed
// since the first.
TEST_F(MediaSessionTest, BrightnessIndicatorShowsEachChangeAndHidesAfterTheLast) {
    auto& indicator = media::BrightnessIndicator::shared();
    EXPECT_FALSE(indicator.isVisible());
    media::ScreenBrightness::shared().setValue(0.6);
    loop.runUntilIdle();
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_DOUBLE_EQ(indicator.level(), 0.6);
    loop.advance(0.8);
    media::ScreenBrightness::shared().setValue(0.7);
    loop.runUntilIdle();
    loop.advance(0.8); // 1.6 s after the first change, 0.8 s after the last
    EXPECT_TRUE(indicator.isVisible());
    loop.advance(0.3);
    EXPECT_FALSE(indicator.isVisible());
}

TEST_F(MediaSessionTest, ReachabilityFollowsTheDeviceNetworkWhileNotifying) {
    using device::NetworkKind;
    struct Case {
        NetworkKind kind;
        media::NetworkStatus status;
    };
    // Every cellular kind maps to WWAN, and Wired is reported the same as Wi-Fi.
    for (auto c : {Case{NetworkKind::None, media::NetworkStatus::NotReachable},
                   Case{NetworkKind::Cellular2G, media::NetworkStatus::ReachableViaWWAN},
                   Case{NetworkKind::CellularLTE, media::NetworkStatus::ReachableViaWWAN},
                   Case{NetworkKind::WiFi, media::NetworkStatus::ReachableViaWiFi},
                   Case{NetworkKind::Wired, media::NetworkStatus::ReachableViaWiFi}})
        EXPECT_EQ(media::Reachability::statusOf(c.kind), c.status) << int(c.kind);

    device::Device::setNetworkKind(NetworkKind::WiFi);
    auto monitor = media::Reachability::create("www.example.com");
    // The current status is read straight from the device's kind without a running notifier.
    EXPECT_EQ(monitor->currentReachabilityStatus(), media::NetworkStatus::ReachableViaWiFi);
    Recorder changes(media::Reachability::kChangedNotification);

    // Before startNotifier a change posts nothing.
    device::Device::setNetworkKind(NetworkKind::Cellular3G);
    loop.runUntilIdle();
    EXPECT_TRUE(changes.notes.empty()) << "announced before the notifier started";

    ASSERT_TRUE(monitor->startNotifier());
    // Both changes are announced in order with the monitor as object, and the current status
    // follows the last one.
    device::Device::setNetworkKind(NetworkKind::WiFi);
    device::Device::setNetworkKind(NetworkKind::None);
    loop.runUntilIdle();
    ASSERT_EQ(changes.notes.size(), 2u);
    EXPECT_EQ(changes.notes[0].object, monitor.get());
    EXPECT_EQ(changes.notes[0].userInfo.value("status", -1), int(media::NetworkStatus::ReachableViaWiFi));
    EXPECT_EQ(changes.notes[1].userInfo.value("status", -1), int(media::NetworkStatus::NotReachable));
    EXPECT_EQ(monitor->currentReachabilityStatus(), media::NetworkStatus::NotReachable);

    // After stopNotifier a network change is no longer announced.
    monitor->stopNotifier();
    device::Device::setNetworkKind(NetworkKind::WiFi);
    loop.runUntilIdle();
    EXPECT_EQ(changes.notes.size(), 2u);

    // A monitor that is dropped while notifying leaves nothing behind.
    monitor->startNotifier();
    // Dropping the monitor while notifying stops its posts, and a later network change runs
    // without error.
    monitor.reset();
    device::Device::setNetworkKind(NetworkKind::Cellular4G);
    loop.runUntilIdle();
    EXPECT_EQ(changes.notes.size(), 2u);
}

} // namespace
