/*
 * Lock overlay: setUp() builds the button through lockBtn(), and its lazy creation means later
 * calls return that same button. Each TouchUpInside goes to didLock(), which flips the selected
 * state and passes the new state to didBlock when one is set.
 */
#include "player/OrvPlayerLockLayer.h"

#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"

std::shared_ptr<OrvPlayerLockLayer> OrvPlayerLockLayer::create(const std::shared_ptr<ui::View>& root) {
    return finish(std::shared_ptr<OrvPlayerLockLayer>(new OrvPlayerLockLayer(root)));
}

void OrvPlayerLockLayer::setUp() {
    OrvPlayerLayer::setUp();
    layerView()->setBackgroundColor(ui::Color::clear());
    // Called for its side effect: the button is made and pinned to fill the layer view.
    lockBtn();
}

std::shared_ptr<ui::Button> OrvPlayerLockLayer::lockBtn() {
    if (lockBtn_)
        return lockBtn_;
    lockBtn_ = ui::Button::create(ui::ButtonType::Custom);
    lockBtn_->setImage(ui::Image::named("unlock_screen"), ui::StateNormal);
    lockBtn_->setImage(ui::Image::named("lock_screen"), ui::StateSelected);
    lockBtn_->addTarget(
        weak_from_this(), [this](ui::Control& sender) { didLock(sender); }, ui::TouchUpInside);
    auto view = layerView();
    view->addSubview(lockBtn_);
    lockBtn_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view); });
    return lockBtn_;
}

void OrvPlayerLockLayer::didLock(ui::Control& sender) {
    sender.setSelected(!sender.isSelected());
    // With no didBlock set, the state still flips but is not reported.
    if (didBlock)
        didBlock(sender.isSelected());
}
