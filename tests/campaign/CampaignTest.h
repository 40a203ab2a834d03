#pragma once

#include "core/ui/StackTest.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ProgressHUD.h"

#include <string>

// The campaign screens' tests: the application server on loopback and a tab's navigation stack in the key
// window, its first screen `home`.
class CampaignTest : public StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        home = root;
    }
    void TearDown() override {
        ui::Popup::dismissAllPopups();
        home.reset();
        StackTest::TearDown();
    }

    // The text of the notice on a view, empty when it shows none.
    static std::string noticeOn(const std::shared_ptr<ui::View>& view) {
        auto hud = ui::ProgressHUD::HUDForView(view.get());
        return hud && hud->mode() == ui::ProgressHUDMode::Text ? hud->labelText() : std::string();
    }

    std::shared_ptr<BaseViewController> home;
};
