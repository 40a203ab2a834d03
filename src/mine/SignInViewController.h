#pragma once

#include "core/ui/BaseViewController.h"

#include <memory>

namespace ui {
class Button;
class Control;
} // namespace ui

// "签到": a daily sign-in button over a progress track. Nothing opens it yet; a sign-in only fills the track
// on screen and is neither kept nor sent.
class SignInViewController : public BaseViewController {
public:
    static constexpr const char* kTitle = "签到";
    static constexpr double kTrackWidth = 185;
    static constexpr double kSignedWidth = 100;

    void viewDidLoad() override;
    void signIn(ui::Control& sender);

    const std::shared_ptr<ui::Button>& signInButton() const { return signInButton_; }
    const std::shared_ptr<ui::View>& rateView() const { return rateView_; }

private:
    std::shared_ptr<ui::Button> signInButton_;
    std::shared_ptr<ui::View> rateView_;
    std::shared_ptr<ui::LayoutConstraint> rateWidth_;
};
