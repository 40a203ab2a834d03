#pragma once

#include "OverlayFixture.h"

#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseButton.h"
#include "core/util/UserData.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "player/OrvPlayerView.h"
#include "player/PlayViewController.h"
#include "support/StreamServer.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

// The play screen opened from a plain screen in the key window, as every opener does, with the application
// server and the stand-in stream service on loopback; the channel is 12, "CCTV-5 体育".
inline rt::Json channel() {
    return {{"channel_id", 12},
            {"channel_name", "CCTV-5 体育"},
            {"channel_picurl", "http://img.example/5.png"},
            {"channel_tagimg", "http://img.example/hd.png"}};
}

inline rt::Json route(int64_t id, int64_t type, const std::string& url, const std::string& name) {
    return {{"channel_id", 12},         {"channel_route_id", id},     {"channel_route_type", type},
            {"channel_route_url", url}, {"channel_route_name", name}, {"channel_route_zoom", 2}};
}

class PlayScreenTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        stream.installAsStreamService();
        TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
        settings.localPort = 0;
        ASSERT_TRUE(TVPlayerSDKSettings::install(settings));
        UserData::setLongitude(116.25f);
        UserData::setLatitude(39.5f);
        server.setReply("post_user_watching", {{"code", 0}});
        server.setReply("post_user_record", {{"code", 0}});
        server.setReply("post_route_log", {{"code", 0}, {"msg", "ok"}});

        // The player view is the panel's owner here, not the recording stand-in.
        root->removeFromSuperview();
        opener = std::make_shared<ui::ViewController>();
        window->setRootViewController(opener);
        window->layoutIfNeeded();
    }

    void TearDown() override {
        play.reset();
        if (opener && opener->presentedViewController())
            opener->dismissViewController(false);
        opener.reset();
        window->setRootViewController(nullptr);
        loop.runUntilIdle();
        TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
        server.stop();
        stream.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        afterScreenClosed();
        TVPlayerSDKSettings::reset();
        OrvServerSettings::reset();
        OverlayTest::TearDown();
    }

    // What a subclass lets go of once the screen, its requests and its servers are gone.
    virtual void afterScreenClosed() {}

    void replyWithRoutes(const rt::Json& routes, int code = 0) {
        server.setReply("channel_detail", {{"code", code},
                                           {"msg", ""},
                                           {"data",
                                            {{"channel", channel()},
                                             {"route", routes},
                                             {"share_url", "http://share.example/12"},
                                             {"share_title", "看直播"},
                                             {"share_content", "CCTV-5 正在直播"}}}});
    }

    // Presents the screen as every opener does and runs until the details have been answered.
    void open(int64_t channelId = 12, int64_t pgId = 42) {
        play = PlayViewController::create(channelId, pgId);
        ASSERT_TRUE(opener->presentViewController(play, false));
        settle();
    }

    // Runs until no request is running and nothing is left to do now; a reply may start the next request.
    void settle() {
        settleRequests();
        window->layoutIfNeeded();
    }

    bool waitUntilPlaying() {
        return play->playerView() &&
               loop.runUntil([&] { return play->playerView()->state() == OrvPlayerView::StatePlaying; }, 15.0);
    }

    // Leaves with the back button and lets the dismissal finish.
    void leave() {
        ui::TouchSimulator touch(window);
        touch.tap(play->backButton());
        settle();
        loop.advance(ui::ViewController::kTransitionDuration);
        settle();
    }

    size_t reports() { return server.requestCount("post_user_watching") + server.requestCount("post_user_record"); }

    TestAppServer server;
    StreamServer stream;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<PlayViewController> play;
};
