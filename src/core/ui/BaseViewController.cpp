#include "core/ui/BaseViewController.h"

#include "core/ui/BaseLabel.h"
#include "core/ui/OrvActivityIndicator.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kHideTextNotice = "hideTextHud";
// The title's point size is the screen width over this: 15 points on a 320-point screen.
constexpr double kTitleFontDivisor = 21.333;
// Room left on each side of a widened title for the bar's buttons.
constexpr double kTitleSideRoom = 60;
} // namespace

BaseViewController::BaseViewController() {
    OrvActivityIndicator::useInProgressNotices();
}

void BaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    setAutomaticallyAdjustsScrollViewInsets(false);
}

void BaseViewController::setNavigationTitle(const std::string& title) {
    auto label = BaseLabel::create(ui::Rect(0, 0, 100, 44));
    label->setTextColor(ui::Color::fromHex("#050505"));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::named(label->font().name, ui::Screen::bounds().width() / kTitleFontDivisor));
    label->setText(title);
    // As on the phone, a title wider than the view widens it instead of being cut short, leaving the bar's sides
    // to its buttons.
    const double widest = ui::Screen::bounds().width() - 2 * kTitleSideRoom;
    const double needed = std::ceil(label->intrinsicContentSize().width);
    if (needed > 100)
        label->setFrame(ui::Rect(0, 0, std::min(needed, widest), 44));
    navigationItem().setTitleView(label);
}

void BaseViewController::showProgressHud() {
    auto v = view();
    ui::ProgressHUD::hideHUDForView(v.get(), true);
    ui::ProgressHUD::showHUDAddedTo(v, true);
}

void BaseViewController::hideProgressHud() {
    ui::ProgressHUD::hideHUDForView(view().get(), true);
}

void BaseViewController::showTextHudString(const std::string& text) {
    auto v = view();
    ui::ProgressHUD::hideHUDForView(v.get(), true);
    auto hud = ui::ProgressHUD::showHUDAddedTo(v, true);
    hud->setMode(ui::ProgressHUDMode::Text);
    hud->setLabelText(text);
    // Hides whatever notice the view shows by then, so a later notice goes with the earlier call's time.
    std::weak_ptr<ui::View> weakView = v;
    rt::DelayedCalls::perform(weak_from_this(), kHideTextNotice, kTextNoticeSeconds, [weakView] {
        if (auto shown = weakView.lock())
            ui::ProgressHUD::hideHUDForView(shown.get(), true);
    });
}

void BaseViewController::touchesBegan(const ui::Touch&) {
    if (auto window = ui::Window::keyWindow())
        window->endEditing(true);
}
