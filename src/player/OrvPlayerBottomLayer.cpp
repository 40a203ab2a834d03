#include "player/OrvPlayerBottomLayer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

OrvPlayerBottomLayer::OrvPlayerBottomLayer(const std::shared_ptr<ui::View>& root,
                                           std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerBottomLayer> OrvPlayerBottomLayer::create(const std::shared_ptr<ui::View>& root,
                                                                   std::shared_ptr<OrvPlayerConfig> config) {
    std::shared_ptr<OrvPlayerBottomLayer> layer(new OrvPlayerBottomLayer(root, std::move(config)));
    layer->setUpLayer();
    layer->layerView()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerBottomLayerDelegate>(root);
    layer->playBtn();
    layer->screenBtn();
    layer->billBtn();
    layer->routeBtn();
    return layer;
}

const std::shared_ptr<ui::Button>& OrvPlayerBottomLayer::playBtn() {
    if (!playBtn_) {
        playBtn_ = ui::Button::create(ui::ButtonType::Custom);
        playBtn_->setImage(ui::Image::named("full_play"), ui::StateNormal);
        playBtn_->setImage(ui::Image::named("full_pause"), ui::StateSelected);
        playBtn_->setFrame({{12, 4.5}, {36, 36}});
        std::weak_ptr<OrvPlayerLayer> weak = shared_from_this();
        playBtn_->addTarget(weak, [this](ui::Control&) { didPlayControl(); }, ui::TouchUpInside);
        addSubview(playBtn_);
    }
    return playBtn_;
}

const std::shared_ptr<ui::Button>& OrvPlayerBottomLayer::screenBtn() {
    if (!screenBtn_) {
        screenBtn_ = ui::Button::create(ui::ButtonType::Custom);
        screenBtn_->setImage(ui::Image::named("video_magnify"), ui::StateNormal);
        screenBtn_->setImage(ui::Image::named("video_narrow"), ui::StateSelected);
        addSubview(screenBtn_);
    }
    return screenBtn_;
}

const std::shared_ptr<ui::Button>& OrvPlayerBottomLayer::billBtn() {
    if (!billBtn_) {
        billBtn_ = ui::Button::create(ui::ButtonType::Custom);
        billBtn_->setTitle("节目");
        addSubview(billBtn_);
    }
    return billBtn_;
}

const std::shared_ptr<ui::Button>& OrvPlayerBottomLayer::routeBtn() {
    if (!routeBtn_) {
        routeBtn_ = ui::Button::create(ui::ButtonType::Custom);
        routeBtn_->setTitle("清晰度");
        addSubview(routeBtn_);
    }
    return routeBtn_;
}

void OrvPlayerBottomLayer::clearBtnSelect() {
    billBtn()->setSelected(false);
    routeBtn()->setSelected(false);
}

void OrvPlayerBottomLayer::didPlayControl() {
    if (auto d = delegate.lock())
        d->didPlayControl(playBtn()->isSelected());
}
