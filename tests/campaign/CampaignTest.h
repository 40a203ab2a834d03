#pragma once

#include "core/ui/WidgetTest.h"

#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestAppServer.h"

#include <string>

// The campaign screens' tests: the application server on loopback and a tab's navigation stack in the key
// window.
class CampaignTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
        home = std::make_shared<BaseViewController>();
        nav = KuvNavigationController::create(home);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        ui::Popup::dismissAllPopups();
        window->setRootViewController(nullptr);
        nav.reset();
        home.reset();
        server.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        loop.runUntilIdle();
        OrvServerSettings::reset();
        WidgetTest::TearDown();
    }

    // Runs the loop until no request runs.
    void settle() {
        ASSERT_TRUE(loop.runUntil(
            [] { return net::HttpTask::runningCount() == 0 && !rt::GlobalQueue::instance().busy(); }, 5.0));
        loop.runUntilIdle();
    }

    // The text of the notice on a view, empty when it shows none.
    static std::string noticeOn(const std::shared_ptr<ui::View>& view) {
        auto hud = ui::ProgressHUD::HUDForView(view.get());
        return hud && hud->mode() == ui::ProgressHUDMode::Text ? hud->labelText() : std::string();
    }

    TestAppServer server;
    std::shared_ptr<BaseViewController> home;
    std::shared_ptr<KuvNavigationController> nav;
};
