#pragma once

#include "../support/AppTestEnvironment.h"
#include "../support/StreamServer.h"
#include "../support/TestAppServer.h"

#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/media/AudioSession.h"
#include "platform/media/BrightnessIndicator.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/ScreenBrightness.h"
#include "platform/media/SystemVolume.h"
#include "platform/media/ThreadReaper.h"
#include "platform/media/VolumeView.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/svc/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/OrvPlayerView.h"
#include "player/OrvPlayerViewDelegate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// What the player view tells its screen.
struct RecordingPlayerDelegate : OrvPlayerViewDelegate {
    std::vector<bool> playing;
    std::vector<bool> locks;
    int backs = 0;
    void playingState(bool on) override { playing.push_back(on); }
    void lockScreenRotation(bool locked) override { locks.push_back(locked); }
    void backVC() override { ++backs; }
};

// A player view on a key window, against the loopback application server and two stream stand-ins: `stream`
// plays, `dead` answers every playlist with 404. Timers run on the manual clock; the media itself keeps real
// time, so tests wait for its events with runUntil and move the clock only to reach a timer.
class PlayerViewTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        resetDevices();
        TVPlayerSDKSettings::reset();
        ASSERT_TRUE(app.start());
        app.installSettings();
        app.setReply("post_route_log", {{"code", 0}, {"msg", "ok"}});

        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        stream.installAsStreamService();
        // The manual clock jumps ahead by whole timers; keys signed before a jump must still open the stream.
        stream.setKeyTolerance(1e9);
        ASSERT_NE(dead.start(), 0);
        dead.setPlaylistStatus(404);
        auto settings = TVPlayerSDKSettings::current();
        settings.localPort = 0;
        ASSERT_TRUE(TVPlayerSDKSettings::install(settings));

        savedOptions = media::PlayerItem::defaultOptions();
        media::PlayerItemOptions quick;
        quick.openTimeout = 60; // a route that never opens is abandoned by the view's own time-out
        quick.readTimeout = 60;
        quick.liveStartIndex = -2;
        quick.likelyToKeepUpSeconds = 1.0;
        media::PlayerItem::setDefaultOptions(quick);

        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        screen = std::make_shared<ui::ViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        view.reset();
        screen.reset();
        window.reset();
        stream.stop();
        dead.stop();
        app.stop();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        media::PlayerItem::setDefaultOptions(savedOptions);
        TVPlayerSDKSettings::reset();
        resetDevices();
        AppTestEnvironment::TearDown();
    }

    static void resetDevices() {
        svc::Application::shared().reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        media::AudioSession::shared().resetForTesting();
        media::ScreenBrightness::shared().resetForTesting(0.5);
        media::SystemVolume::shared().resetForTesting(0.5);
        media::BrightnessIndicator::shared().resetForTesting();
        media::VolumeView::setSliderAvailable(true);
    }

    static RouteModel route(int64_t routeId, std::string url, int64_t type = 1, int64_t zoom = 2) {
        RouteModel r;
        r.channel_id = 7;
        r.channel_route_id = routeId;
        r.channel_route_type = type;
        r.channel_route_url = std::move(url);
        r.channel_route_name = "线路" + std::to_string(routeId);
        r.channel_route_zoom = zoom;
        return r;
    }
    // A signed URL as the server would hand it out: the key's punctuation percent-escaped, so the text is a URL.
    static std::string escapedKey(std::string url) {
        auto at = url.rfind("&key=");
        if (at == std::string::npos)
            return url;
        std::string out = url.substr(0, at + 5);
        for (unsigned char c : url.substr(at + 5)) {
            if (std::isalnum(c)) {
                out += static_cast<char>(c);
            } else {
                static constexpr const char* kHex = "0123456789ABCDEF";
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
        }
        return out;
    }
    std::string goodUrl(const std::string& id = "good") const { return escapedKey(stream.liveUrl(id)); }
    std::string deadUrl(const std::string& id = "dead") const { return escapedKey(dead.liveUrl(id)); }

    // The play screen's order: routes first, then into the screen's view.
    void start(std::vector<RouteModel> routes, int64_t pgId = 42) {
        auto config = std::make_shared<OrvPlayerConfig>();
        config->channel_id = 7;
        config->channelName = "体育频道";
        config->pg_id = pgId;
        view = OrvPlayerView::create();
        view->setFrame(screen->view()->bounds());
        view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        view->delegate = recorder;
        view->setPlayerUrls(std::move(routes), config);
        screen->view()->insertSubview(view, 0);
        window->layoutIfNeeded();
    }

    bool waitForState(int state, double limit = 15) {
        return loop.runUntil([&] { return view->state() == state; }, limit);
    }
    bool waitForReports(size_t n, double limit = 10) {
        return loop.runUntil([&] { return app.requestCount("post_route_log") >= n; }, limit);
    }
    // Runs the loop for a stretch of real time, so late events would have arrived.
    void settle(double seconds = 0.5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        loop.runUntil([&] { return std::chrono::steady_clock::now() >= end; }, seconds + 1);
    }
    bool playing() const { return view->player() && view->player()->rate() > 0; }

    TestAppServer app;
    StreamServer stream;
    StreamServer dead;
    media::PlayerItemOptions savedOptions;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<OrvPlayerView> view;
    std::shared_ptr<RecordingPlayerDelegate> recorder = std::make_shared<RecordingPlayerDelegate>();
};
