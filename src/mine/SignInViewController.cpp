/*
 * Builds the sign-in page in viewDidLoad with constraint layout: a 90-point button near the top, a
 * 185-wide grey track under it, an orange fill inside the track whose width constraint starts at
 * zero, and a hint line below. Tapping the button calls signIn, which disables the button and
 * animates the fill to its signed width. signIn depends on rateWidth_ being stored during
 * viewDidLoad; without it, the tap only disables the button and runs an empty layout animation.
 */
#include "mine/SignInViewController.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

void SignInViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();

    signInButton_ = ui::Button::create(ui::ButtonType::Custom);
    signInButton_->setImage(ui::Image::named("signIn_icon"));
    // The button holds the page only weakly, so the page's lifetime is not tied to its own button.
    std::weak_ptr<SignInViewController> weak = std::static_pointer_cast<SignInViewController>(sharedController());
    signInButton_->addTarget(weak, rt::weakCallback(this, [](auto page, ui::Control& sender) { page->signIn(sender); }),
                             ui::TouchUpInside);
    root->addSubview(signInButton_);
    // A local copy is captured by reference in the constraint blocks and serves as the anchor for
    // the track below it.
    auto button = signInButton_;
    button->makeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{90, 90});
        make.centerX().equalTo(root);
        make.top().equalTo(root).offset(43);
    });

    auto track = std::make_shared<ui::View>();
    track->setBackgroundColor(ui::Color::fromHex("#cccccc"));
    track->setCornerRadius(7);
    root->addSubview(track);
    track->makeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{kTrackWidth, 7});
        make.centerX().equalTo(root);
        make.top().equalTo(button, ui::LayoutAttribute::Bottom).offset(13);
    });

    rateView_ = std::make_shared<ui::View>();
    rateView_->setBackgroundColor(ui::Color::fromHex("#f2ac18"));
    rateView_->setCornerRadius(7);
    track->addSubview(rateView_);
    rateView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().equalTo(track);
        make.height().equalTo(7);
        // The width constraint is kept so signIn can change its constant later; starting at zero,
        // the track shows empty.
        rateWidth_ = make.width().equalTo(0).constraint();
    });

    auto hint = std::make_shared<ui::Label>();
    hint->setText("如果您连续几天，会发现一些秘密");
    hint->setFont(ui::Font::named("Helvetica", 13));
    hint->setTextColor(ui::Color::fromHex("#050505"));
    hint->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(hint);
    hint->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(track, ui::LayoutAttribute::Bottom).offset(32);
        make.left().right().equalTo(root);
        make.height().equalTo(25);
    });
}

void SignInViewController::signIn(ui::Control& sender) {
    // Disabling the sender allows one sign-in per page load; nothing here enables it again.
    sender.setEnabled(false);
    if (rateWidth_)
        rateWidth_->setConstant(kSignedWidth);
    auto root = view();
    // Changing the constant only updates the constraint; running layoutIfNeeded inside the
    // 0.3-second animation makes the fill grow visibly from 0 to 100 of the 185-point track.
    ui::View::animate(0.3, [root] { root->layoutIfNeeded(); });
}
