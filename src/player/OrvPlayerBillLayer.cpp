#include "player/OrvPlayerBillLayer.h"

OrvPlayerBillLayer::OrvPlayerBillLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerBillLayer> OrvPlayerBillLayer::create(const std::shared_ptr<ui::View>& root,
                                                               std::shared_ptr<OrvPlayerConfig> config) {
    std::shared_ptr<OrvPlayerBillLayer> layer(new OrvPlayerBillLayer(root, std::move(config)));
    layer->setUpLayer();
    layer->layerView()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerBillLayerDelegate>(root);
    return layer;
}

void OrvPlayerBillLayer::attach() {
    OrvPlayerLayer::attach();
    disappear();
}

void OrvPlayerBillLayer::autoFadeOutControlBar() {
    if (auto d = delegate.lock())
        d->autoFadeOutControlBar();
}
