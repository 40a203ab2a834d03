/*
 * Builds the player's bottom bar: play and pause, full screen, and two toggles for the programme
 * list and the stream quality. Each button is made by its getter on first use, and the getter adds
 * it to the layer view. Taps become delegate calls. The two toggles exclude each other: turning
 * one on turns the other off, and clearBtnSelect turns both off. The full-screen button switches
 * the device orientation between portrait and landscape left.
 */
#include "player/OrvPlayerBottomLayer.h"

#include "core/ui/BaseButton.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceRotation.h"
#include "player/OrvPlayerConfig.h"

namespace {

ui::Color selectedColor() {
    return ui::Color::fromHex(OrvPlayerBottomLayer::kSelectedColor);
}

} // namespace

OrvPlayerBottomLayer::OrvPlayerBottomLayer(const std::shared_ptr<ui::View>& root,
                                           std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerBottomLayer> OrvPlayerBottomLayer::create(const std::shared_ptr<ui::View>& root,
                                                                   std::shared_ptr<OrvPlayerConfig> config) {
    auto layer = finish(std::shared_ptr<OrvPlayerBottomLayer>(new OrvPlayerBottomLayer(root, std::move(config))));
    // The cast gives null when the root is not a delegate, and taps then change only the buttons
    // themselves.
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerBottomLayerDelegate>(root);
    return layer;
}

void OrvPlayerBottomLayer::setUp() {
    OrvPlayerLayer::setUp();
    auto view = layerView();
    view->setBackgroundColor(ui::Color::black().withAlpha(0.5));

    // Every button is fetched before any constraint is made, so each one exists and is in the view
    // before another's constraints refer to it.
    auto play = playBtn();
    auto screen = screenBtn();
    auto bill = billBtn();
    auto route = routeBtn();
    play->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(view);
        make.left().equalTo(view).offset(12);
        make.size().equalTo(ui::Size{36, 36});
    });
    screen->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().right().equalTo(view);
        make.size().equalTo(ui::Size{45, 45});
    });
    bill->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(view).offset(10);
        // Buttons run leftward from the top-right corner: screen first, then bill flush against
        // it, then route 12 pixels further left.
        make.right().equalTo(screen, ui::LayoutAttribute::Left);
        make.size().equalTo(ui::Size{45, 24});
    });
    route->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(view).offset(10);
        make.right().equalTo(bill, ui::LayoutAttribute::Left).offset(-12);
        make.size().equalTo(ui::Size{50, 24});
    });
}

std::shared_ptr<ui::Button> OrvPlayerBottomLayer::playBtn() {
    if (!playBtn_) {
        playBtn_ = ui::Button::create(ui::ButtonType::Custom);
        playBtn_->setImage(ui::Image::named("full_play"), ui::StateNormal);
        // Nothing here flips this button's selected state on a tap. didPlayControl passes the
        // state on just as it stands.
        playBtn_->setImage(ui::Image::named("full_pause"), ui::StateSelected);
        playBtn_->addTarget(
            weak_from_this(), [this](ui::Control& b) { didPlayControl(b); }, ui::TouchUpInside);
        layerView()->addSubview(playBtn_);
    }
    return playBtn_;
}

std::shared_ptr<ui::Button> OrvPlayerBottomLayer::screenBtn() {
    if (!screenBtn_) {
        screenBtn_ = ui::Button::create(ui::ButtonType::Custom);
        screenBtn_->setImage(ui::Image::named("video_magnify"), ui::StateNormal);
        screenBtn_->setImage(ui::Image::named("video_narrow"), ui::StateSelected);
        auto o = ui::InterfaceRotation::deviceOrientation();
        // The button starts selected in any orientation other than the two portrait ones,
        // including face up and unknown.
        screenBtn_->setSelected(o != ui::DeviceOrientation::Portrait && o != ui::DeviceOrientation::PortraitUpsideDown);
        screenBtn_->addTarget(
            weak_from_this(), [this](ui::Control& b) { didScreenFull(b); }, ui::TouchUpInside);
        layerView()->addSubview(screenBtn_);
    }
    return screenBtn_;
}

std::shared_ptr<BaseButton> OrvPlayerBottomLayer::makeToggle(const char* title) {
    auto button = BaseButton::buttonWithType(ui::ButtonType::Custom);
    button->setTitle(title, ui::StateNormal);
    button->titleLabel()->setFont(ui::Font::named("Helvetica", 13));
    button->setTitleColor(ui::Color::white(), ui::StateNormal);
    // The selected title colour, together with the border colour set in toggle, marks the toggle
    // that is on.
    button->setTitleColor(selectedColor(), ui::StateSelected);
    button->setBorderWidth(1);
    button->setBorderColor(ui::Color::white());
    button->setCornerRadius(3);
    layerView()->addSubview(button);
    return button;
}

std::shared_ptr<BaseButton> OrvPlayerBottomLayer::billBtn() {
    if (!billBtn_) {
        billBtn_ = makeToggle("节目");
        billBtn_->addTarget(
            weak_from_this(), [this](ui::Control& b) { didChannelBill(b); }, ui::TouchUpInside);
    }
    return billBtn_;
}

std::shared_ptr<BaseButton> OrvPlayerBottomLayer::routeBtn() {
    if (!routeBtn_) {
        routeBtn_ = makeToggle("清晰度");
        routeBtn_->addTarget(
            weak_from_this(), [this](ui::Control& b) { didChangeLine(b); }, ui::TouchUpInside);
    }
    return routeBtn_;
}

void OrvPlayerBottomLayer::didPlayControl(ui::Control& sender) {
    if (auto d = delegate.lock())
        d->didPlayControl(sender.isSelected());
}

bool OrvPlayerBottomLayer::toggle(ui::Button& tapped, ui::Button& other) {
    other.setSelected(false);
    other.setBorderColor(ui::Color::white());
    // For example, tapping quality while the list toggle is on turns the list off and quality on,
    // and returns true. Tapping quality again returns false.
    tapped.setSelected(!tapped.isSelected());
    tapped.setBorderColor(tapped.isSelected() ? selectedColor() : ui::Color::white());
    return tapped.isSelected();
}

void OrvPlayerBottomLayer::didChangeLine(ui::Control&) {
    // Only the tapped toggle is reported to the delegate. The other one is turned off without any
    // call.
    bool show = toggle(*routeBtn(), *billBtn());
    if (auto d = delegate.lock())
        d->didChangeLine(show);
}

void OrvPlayerBottomLayer::didChannelBill(ui::Control&) {
    bool show = toggle(*billBtn(), *routeBtn());
    if (auto d = delegate.lock())
        d->didChannelBill(show);
}

void OrvPlayerBottomLayer::clearBtnSelect() {
    // Both buttons are fetched through their getters, so a call before setUp creates them and adds
    // them to the view.
    for (auto* button : {static_cast<ui::Button*>(billBtn().get()), static_cast<ui::Button*>(routeBtn().get())}) {
        button->setSelected(false);
        button->setBorderColor(ui::Color::white());
    }
}

void OrvPlayerBottomLayer::didScreenFull(ui::Control& sender) {
    // The button's look flips first. The new orientation comes from the device, not from the
    // button: any orientation other than portrait, face up included, leads to portrait.
    sender.setSelected(!sender.isSelected());
    auto o = ui::InterfaceRotation::deviceOrientation();
    bool upright = o == ui::DeviceOrientation::Portrait || o == ui::DeviceOrientation::PortraitUpsideDown;
    interfaceOrientation(upright ? int(ui::DeviceOrientation::LandscapeLeft) : int(ui::DeviceOrientation::Portrait));
}

void OrvPlayerBottomLayer::interfaceOrientation(int orientation) {
    // Only the values a device can report: anything else would leave it in no orientation at all.
    if (orientation < int(ui::DeviceOrientation::Unknown) || orientation > int(ui::DeviceOrientation::FaceDown))
        return;
    ui::InterfaceRotation::setDeviceOrientation(static_cast<ui::DeviceOrientation>(orientation));
}
