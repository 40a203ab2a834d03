#pragma once

#include "support/AppTestEnvironment.h"

#include "platform/svc/ClientApps.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// The widgets' tests: the application's test environment with a 375-point-wide phone screen and a key window,
// as after start-up.
class WidgetTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        window.reset();
        ui::InterfaceRotation::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        AppTestEnvironment::TearDown();
    }

    // Draws the view to renders/<name>.png under the build folder, for a person to look at.
    static std::filesystem::path renderToFile(ui::View& view, const std::string& name) {
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "renders" / (name + ".png");
        EXPECT_TRUE(ui::render(view, out.string())) << out;
        return out;
    }

    std::shared_ptr<ui::Window> window;
};
