#pragma once

#include "core/ui/BaseViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/WidgetTest.h"
#include "support/TestAppServer.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/svc/Application.h"
#include "platform/svc/WXApi.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// The personal centre's screens on a phone-sized key window: a tab's navigation stack, the loopback
// application server, and helpers to settle the loop and read the notices that show.
class PersonalCentreTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ui::Keyboard::reset();
        svc::Application::shared().reset();
        svc::WXApi::reset();
        ui::ImageCache::shared().clearMemory();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
    }

    void TearDown() override {
        ui::Popup::dismissAllPopups();
        for (auto& alert : ui::AlertView::visibleAlerts())
            alert->dismiss(false);
        nav.reset();
        if (window)
            window->setRootViewController(nullptr);
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        loop.runUntilIdle();
        server.stop();
        OrvServerSettings::reset();
        ui::Keyboard::reset();
        svc::WXApi::reset();
        svc::Application::shared().reset();
        ui::ImageCache::shared().clearMemory();
        WidgetTest::TearDown();
    }

    // The screen as the root of a tab's stack.
    template <class T> std::shared_ptr<T> openAsRoot(std::shared_ptr<T> page) {
        nav = KuvNavigationController::create(page);
        window->setRootViewController(nav);
        settle();
        return page;
    }

    // The screen pushed over a plain root, as the personal tab pushes it.
    template <class T> std::shared_ptr<T> push(std::shared_ptr<T> page) {
        nav = KuvNavigationController::create(std::make_shared<BaseViewController>());
        window->setRootViewController(nav);
        settle();
        nav->pushViewController(page, false);
        settle();
        return page;
    }

    // Runs the loop until the global queue and the requests are done and nothing is left to run now.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            rt::GlobalQueue::instance().waitIdle(5);
            loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
            loop.runUntilIdle();
        }
        window->layoutIfNeeded();
    }

    // As settle(), while a reply is held on purpose: what the global queue and the main loop have now runs,
    // without waiting for the held request.
    void settleWhileHeld() {
        for (int i = 0; i < 3; ++i) {
            rt::GlobalQueue::instance().waitIdle(5);
            loop.runUntilIdle();
        }
        window->layoutIfNeeded();
    }

    // Lets animations and transitions finish on the manual clock.
    void pass(double seconds) {
        loop.advance(seconds);
        settle();
    }

    // The notice showing on a view, if any: its text, or "progress" for the spinner.
    static std::optional<std::string> noticeOn(const ui::View& view) {
        for (auto& v : view.subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing())
                return hud->mode() == ui::ProgressHUDMode::Text ? hud->labelText() : std::string("progress");
        return std::nullopt;
    }

    std::shared_ptr<ui::ViewController> top() const { return nav ? nav->topViewController() : nullptr; }

    ui::TouchSimulator touch() { return ui::TouchSimulator(window); }

    // Seconds since 1970 of a local time in Shanghai (UTC+8, no daylight saving).
    static double shanghai(int year, int month, int day, int hour, int minute = 0) {
        // Days from civil, for the proleptic Gregorian calendar.
        int y = year - (month <= 2);
        int era = (y >= 0 ? y : y - 399) / 400;
        unsigned yoe = unsigned(y - era * 400);
        unsigned doy = unsigned((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
        unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        long days = long(era) * 146097 + long(doe) - 719468;
        return double(days) * 86400 + (hour - 8) * 3600.0 + minute * 60.0;
    }

    TestAppServer server;
    std::shared_ptr<KuvNavigationController> nav;
};
