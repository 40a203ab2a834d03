#pragma once

#include "player/OrvPlayerBillLayerDelegate.h"
#include "player/OrvPlayerBottomLayerDelegate.h"
#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLineLayerDelegate.h"
#include "player/OrvPlayerNavLayerDelegate.h"
#include "support/AppTestEnvironment.h"

#include "platform/svc/ClientApps.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/PushClient.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Stands in for the player view under the overlay layers: it is every layer's delegate and writes down what the
// layers tell it, and it counts the taps that reach it past the layers.
class RecordingPlayerView : public ui::View,
                            public OrvPlayerNavLayerDelegate,
                            public OrvPlayerBottomLayerDelegate,
                            public OrvPlayerLineLayerDelegate,
                            public OrvPlayerBillLayerDelegate,
                            public ui::GestureRecognizerDelegate {
public:
    // As the player view does, it leaves the touches on table rows to the rows.
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) override {
        return !OrvPlayerLayer::isTableCellContentView(touch.view.lock());
    }

    void didShareBtn() override { log.push_back("share"); }
    void didPlayControl(bool playing) override { log.push_back(playing ? "playControl:1" : "playControl:0"); }
    void didChangeLine(bool show) override { log.push_back(show ? "line:1" : "line:0"); }
    void didChannelBill(bool show) override { log.push_back(show ? "bill:1" : "bill:0"); }
    void autoFadeOutControlBar() override { log.push_back("fade"); }
    void didLineIndex(int64_t index) override { log.push_back("lineIndex:" + std::to_string(index)); }

    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    int rootTaps = 0;
};

// The application's test environment with a portrait phone screen, a key window held by the application
// delegate, the share service and client checks reset, and a recording player view filling the window.
class OverlayTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        svc::LocalNotifications::shared().reset();
        svc::PushClient::shared().reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();

        root = std::make_shared<RecordingPlayerView>();
        root->setFrame(window->bounds());
        window->addSubview(root);
        auto tap = ui::TapGestureRecognizer::create(1);
        tap->addTarget([this](ui::GestureRecognizer&) { ++root->rootTaps; });
        tap->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(root));
        root->addGestureRecognizer(tap);

        config = std::make_shared<OrvPlayerConfig>();
        config->channel_id = 12;
        config->channelName = "CCTV-5 体育";
    }

    void TearDown() override {
        root.reset();
        window.reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        svc::LocalNotifications::shared().reset();
        svc::PushClient::shared().reset();
        AppTestEnvironment::TearDown();
    }

    // The texts of the notices showing on the window now.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (auto& v : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing())
                out.push_back(hud->labelText());
        return out;
    }
    void clearNotices() {
        while (ui::ProgressHUD::hideHUDForView(window.get(), false)) {
        }
    }

    // Draws the view to renders/<name>.png under the build folder, for a person to look at.
    static std::filesystem::path renderToFile(ui::View& view, const std::string& name) {
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "renders" / (name + ".png");
        EXPECT_TRUE(ui::render(view, out.string())) << out;
        return out;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecordingPlayerView> root;
    std::shared_ptr<OrvPlayerConfig> config;
};
