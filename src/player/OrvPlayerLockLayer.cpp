#include "player/OrvPlayerLockLayer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

std::shared_ptr<OrvPlayerLockLayer> OrvPlayerLockLayer::create(const std::shared_ptr<ui::View>& root) {
    std::shared_ptr<OrvPlayerLockLayer> layer(new OrvPlayerLockLayer(root));
    layer->setUpLayer();
    layer->layerView()->setBackgroundColor(ui::Color::clear());
    layer->lockBtn();
    return layer;
}

const std::shared_ptr<ui::Button>& OrvPlayerLockLayer::lockBtn() {
    if (!lockBtn_) {
        lockBtn_ = ui::Button::create(ui::ButtonType::Custom);
        lockBtn_->setImage(ui::Image::named("unlock_screen"), ui::StateNormal);
        lockBtn_->setImage(ui::Image::named("lock_screen"), ui::StateSelected);
        lockBtn_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        std::weak_ptr<OrvPlayerLayer> weak = shared_from_this();
        lockBtn_->addTarget(weak, [this](ui::Control&) { didLock(); }, ui::TouchUpInside);
        addSubview(lockBtn_);
    }
    return lockBtn_;
}

void OrvPlayerLockLayer::didLock() {
    lockBtn()->setSelected(!lockBtn()->isSelected());
    if (didBlock)
        didBlock(lockBtn()->isSelected());
}
