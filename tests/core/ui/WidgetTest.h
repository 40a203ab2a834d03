#pragma once

#include "app/AppDelegate.h"
#include "support/AppTestEnvironment.h"

#include "platform/svc/ClientApps.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <memory>

// The widgets' tests: the application's test environment with a 375-point-wide phone screen and a key window
// that the application delegate holds, as after start-up.
class WidgetTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::Screen::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        window = std::make_shared<ui::Window>();
        AppDelegate::instance().setWindow(window);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        window.reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        AppTestEnvironment::TearDown();
    }

    std::shared_ptr<ui::Window> window;
};
