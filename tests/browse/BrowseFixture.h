#pragma once

#include "core/net/OrvServerSettings.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/WidgetTest.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "support/TestAppServer.h"

#include <memory>
#include <string>

// The browsing screens in the four-tab shell on the phone screen, against the loopback application server.
class BrowseTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
    }

    void TearDown() override {
        if (window)
            window->setRootViewController(nullptr);
        tabs.reset();
        loop.runUntilIdle();
        server.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        OrvServerSettings::reset();
        WidgetTest::TearDown();
    }

    // The shell's four stacks with the screen under test at its tab, shown.
    void showInShell(std::shared_ptr<ui::ViewController> screen, size_t tab) {
        tabs = std::make_shared<ui::TabBarController>();
        std::vector<std::shared_ptr<ui::ViewController>> stacks;
        for (size_t i = 0; i < 4; ++i)
            stacks.push_back(
                KuvNavigationController::create(i == tab ? screen : std::make_shared<ui::ViewController>()));
        tabs->setViewControllers(stacks);
        window->setRootViewController(tabs);
        tabs->setSelectedIndex(tab);
        window->layoutIfNeeded();
    }

    // Runs until no request is running and nothing is left to do now; a reply may start the next request.
    void settle() {
        settleRequests();
        window->layoutIfNeeded();
    }

    // 0 hidden, 1 network error, 2 no data, as the status view shows it.
    static int statusOf(const PelDataStatusView& status) {
        if (status.isHidden())
            return 0;
        const std::string& text = status.stateLabel()->text();
        if (text == PelDataStatusView::kNetworkErrorText)
            return 1;
        if (text == PelDataStatusView::kNoDataText)
            return 2;
        return -1;
    }

    // The text of the notice on the view, empty when there is none or it is a spinner.
    static std::string noticeOn(const ui::View& view) {
        auto hud = ui::ProgressHUD::HUDForView(&view);
        if (!hud || hud->mode() != ui::ProgressHUDMode::Text)
            return {};
        return hud->labelText();
    }
    static bool spinnerOn(const ui::View& view) {
        auto hud = ui::ProgressHUD::HUDForView(&view);
        return hud && hud->mode() != ui::ProgressHUDMode::Text;
    }

    TestAppServer server;
    std::shared_ptr<ui::TabBarController> tabs;
};
