#pragma once

#include "platform/ui/NavigationController.h"

#include <memory>

// The navigation stack of every tab: a white translucent bar, the tab bar hidden on every screen below a tab
// root, and the application's own back button on every pushed screen. Portrait only.
class KuvNavigationController : public ui::NavigationController {
public:
    static constexpr const char* kBackImage = "backvcicon";

    static std::shared_ptr<KuvNavigationController> create(std::shared_ptr<ui::ViewController> root);

    void viewDidLoad() override;
    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
    // The back button's action.
    void popTheCurrentViewController();

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
        return orientation == ui::InterfaceOrientation::Portrait;
    }
};
