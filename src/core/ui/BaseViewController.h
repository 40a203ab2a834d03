#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

struct BannerModel;

// The base of every screen: the grey background, layout below the bars, portrait only, the navigation title,
// the progress notice and the short text notice. Main thread only.
class BaseViewController : public ui::ViewController {
public:
    static constexpr double kTextNoticeSeconds = 0.6;

    BaseViewController();

    void viewDidLoad() override;

    void setNavigationTitle(const std::string& title);
    // One blocking notice with the spinner on this screen's view; a second call replaces the first.
    void showProgressHud();
    void hideProgressHud();
    // Replaces any notice on this screen's view with the text, gone 0.6 s later.
    void showTextHudString(const std::string& text);

    // Turns a tapped banner, pop-up or advertisement into its action on behalf of this screen, by slide_type:
    // 1 plays the channel, 3 pushes its web page, 5 plays, details or ends a programme by its state (worked
    // out off the main thread), 6 runs the lottery campaign, where `success` (when given) hears of a claim.
    // Every other type does nothing. The screens of other modules come from the installed ScreenMakers.
    virtual void showBannerView(std::shared_ptr<BannerModel> banner, std::function<void(bool)> success);

    // A touch that reaches the screen closes the keyboard and goes no further.
    void touchesBegan(const ui::Touch& touch) override;

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
        return orientation == ui::InterfaceOrientation::Portrait;
    }
};
