#pragma once

#include "app/AdViewController.h"
#include "app/AppDelegate.h"
#include "app/MainTabBarController.h"
#include "app/TabScreens.h"
#include "core/model/BannerModel.h"
#include "core/model/NotificationModel.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseViewController.h"
#include "platform/device/Device.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/store/UserDefaults.h"
#include "platform/svc/Application.h"
#include "platform/svc/ClientApps.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/LocationService.h"
#include "platform/svc/PushClient.h"
#include "platform/svc/RatingPrompt.h"
#include "platform/svc/ShareService.h"
#include "platform/svc/WXApi.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"
#include "support/AppTestEnvironment.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The home tab's root as the shell sees it: it writes down the banners it is asked to act on.
class RecordingHome : public BaseViewController {
public:
    void viewDidLoad() override {
        BaseViewController::viewDidLoad();
        setNavigationTitle("首页");
    }
    void showBannerView(std::shared_ptr<BannerModel> banner, std::function<void(bool)> success) override {
        banners.push_back(std::move(banner));
        successGiven.push_back(static_cast<bool>(success));
    }
    std::vector<std::shared_ptr<BannerModel>> banners;
    std::vector<bool> successGiven;
};

// What the shell asked of the programme detail page.
struct DetailOpened {
    int64_t channelId;
    int64_t programeId;
    int64_t preType;
};

// The application's test environment with the loopback application server, a key window that the application
// delegate holds, every service back to its first state, and tab screens that write down what reaches them.
class ShellTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        resetServices();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
        server.setReply("post_user_client", {{"code", 0}, {"data", {{"user_id", 4711}}}});
        server.setReply("get_text", {{"code", 0}, {"data", {{"map", {{"proportion", 15}}}}}});
        server.setReply("entry_adv", {{"code", 0}, {"data", nullptr}});
        server.setReply("post_upgrade", {{"code", 0}, {"data", {{"target_version", "1.2.0"}}}});
        server.setReply("post_user_gps", {{"code", 0}});
        window = std::make_shared<ui::Window>();
        AppDelegate::instance().setWindow(window);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        for (auto& alert : ui::AlertView::visibleAlerts())
            alert->dismiss(false);
        loop.advance(1);
        if (window) {
            if (auto root = window->rootViewController(); root && root->presentedViewController())
                root->dismissViewController(false);
            window->setRootViewController(nullptr);
        }
        window.reset();
        home.reset();
        loop.runUntilIdle();
        server.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        resetServices();
        OrvServerSettings::reset();
        AppTestEnvironment::TearDown();
    }

    static void resetServices() {
        svc::Application::shared().reset();
        svc::PushClient::shared().reset();
        svc::LocalNotifications::shared().reset();
        svc::ClientApps::reset();
        svc::ShareService::shared().reset();
        svc::WXApi::reset();
        svc::RatingPrompt::shared().reset();
        svc::LocationService::clearFix();
        ui::ImageCache::shared().clearMemory();
    }

    // Tab roots: the recording home, titled empty screens for the others, and a recorded detail page.
    TabScreens screens() {
        TabScreens s;
        s.home = [this] {
            ++shellsMade;
            home = std::make_shared<RecordingHome>();
            return std::static_pointer_cast<ui::ViewController>(home);
        };
        auto titled = [](const char* title) {
            return [title] {
                auto screen = std::make_shared<BaseViewController>();
                screen->setNavigationTitle(title);
                return std::static_pointer_cast<ui::ViewController>(screen);
            };
        };
        s.channels = titled("频道");
        s.programmeLists = titled("播单");
        s.personal = titled("我的");
        s.reserveDetail = [this](int64_t channelId, int64_t programeId, int64_t preType) {
            details.push_back({channelId, programeId, preType});
            auto screen = std::make_shared<BaseViewController>();
            screen->setNavigationTitle("节目详情");
            return std::static_pointer_cast<ui::ViewController>(screen);
        };
        return s;
    }

    // The launch screen as the window's root, as the application delegate makes it.
    std::shared_ptr<AdViewController> showLaunchScreen() {
        auto launch = AdViewController::create(screens());
        window->setRootViewController(launch);
        window->layoutIfNeeded();
        return launch;
    }

    // The tab shell as the window's root, as after the hand-over.
    std::shared_ptr<MainTabBarController> showShell() {
        auto shell = MainTabBarController::create(screens());
        window->setRootViewController(shell);
        window->layoutIfNeeded();
        settle();
        return shell;
    }

    // The guide pages were seen for this build: the launch screen shows the advertisement mode.
    static void markGuideSeen() {
        store::UserDefaults::standard().setString(AdViewController::kGuideVersionKey,
                                                  device::Device::bundle().version.value_or(""));
    }

    std::shared_ptr<MainTabBarController> shellInWindow() const {
        return std::dynamic_pointer_cast<MainTabBarController>(window->rootViewController());
    }

    // Runs until no request is running and nothing is left to do now; a reply may start the next request.
    void settle() {
        settleRequests();
        if (window)
            window->layoutIfNeeded();
    }

    static std::filesystem::path renderToFile(ui::View& view, const std::string& name) {
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "renders" / "app" / (name + ".png");
        EXPECT_TRUE(ui::render(view, out.string())) << out;
        return out;
    }

    TestAppServer server;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecordingHome> home;
    std::vector<DetailOpened> details;
    int shellsMade = 0;
};
