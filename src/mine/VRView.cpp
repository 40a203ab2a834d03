/*
 * Builds a full-width promotion view sized to a 413-unit picture plus a 36-unit button strip,
 * where one unit is the screen width over 320. create() constructs the view and only then calls
 * build(), which takes a weak reference to the view for the button callbacks. Every action first
 * dismisses all pop-ups. The join button then pushes a web page onto the navigation controller
 * found as the first child of the key window's root controller.
 */
#include "mine/VRView.h"

#include "core/ui/WebViewController.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {
// Scale factor from a 320-point reference width: 1 on a 320-wide screen, 1.5 on a 480-wide one.
double unit() {
    return ui::Screen::bounds().width() / 320;
}
} // namespace

// The height is 449 units, so 449 points on a 320-wide screen.
VRView::VRView() : ui::View(ui::Rect(0, 0, ui::Screen::bounds().width(), 413 * unit() + 36 * unit())) {}

std::shared_ptr<VRView> VRView::create() {
    auto view = std::make_shared<VRView>();
    view->build();
    return view;
}

void VRView::build() {
    const double u = unit();
    const double W = bounds().width();
    setBackgroundColor(ui::Color::clear());

    pictureView_ = std::make_shared<ui::ImageView>(ui::Image::named("vr"));
    pictureView_->setFrame({0, 0, W, 413 * u});
    addSubview(pictureView_);

    std::weak_ptr<VRView> weak = std::static_pointer_cast<VRView>(sharedView());
    // The close button uses fixed points, not units, so it sits at 50,50 on any screen width.
    closeButton_ = std::make_shared<ui::Button>(ui::Rect(50, 50, 40, 40));
    closeButton_->setImage(ui::Image::named("vr_close"));
    closeButton_->addTarget(weak, rt::weakCallback(this, [](auto self, ui::Control&) { self->closeView(); }),
                            ui::TouchUpInside);
    addSubview(closeButton_);

    // The join button is 235 units wide, centred, directly below the picture; its 18-unit radius
    // is half its 36-unit height, so its ends are fully round.
    joinButton_ = std::make_shared<ui::Button>(ui::Rect((W - 235 * u) / 2, 413 * u, 235 * u, 36 * u));
    joinButton_->setCornerRadius(18 * u);
    joinButton_->setBackgroundColor(ui::Color::fromHex("#439a21"));
    joinButton_->setTitle("立即参加");
    joinButton_->setTitleColor(ui::Color::fromHex("#fff6af"));
    joinButton_->titleLabel()->setFont(ui::Font::named("Helvetica", 17 * u));
    joinButton_->addTarget(weak, rt::weakCallback(this, [](auto self, ui::Control&) { self->showVRDetailView(); }),
                           ui::TouchUpInside);
    addSubview(joinButton_);
}

void VRView::closeView() {
    ui::Popup::dismissAllPopups();
}

void VRView::onClickShareBtn() {
    // Sharing only closes the pop-ups.
    ui::Popup::dismissAllPopups();
}

void VRView::showVRDetailView() {
    ui::Popup::dismissAllPopups();
    auto window = ui::Window::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // With no key window, no root, or a root without children, nothing opens, though the pop-ups
    // are already gone.
    if (!root || root->childViewControllers().empty())
        return;
    // Only the first child is tried; if it is not a navigation controller, nothing is pushed.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root->childViewControllers().front());
    if (nav)
        nav->pushViewController(WebViewController::initWithBannerModel(nullptr), true);
}
