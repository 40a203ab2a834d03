#include "player/OrvPlayerNavLayer.h"

OrvPlayerNavLayer::OrvPlayerNavLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerNavLayer> OrvPlayerNavLayer::create(const std::shared_ptr<ui::View>& root,
                                                             std::shared_ptr<OrvPlayerConfig> config) {
    std::shared_ptr<OrvPlayerNavLayer> layer(new OrvPlayerNavLayer(root, std::move(config)));
    layer->setUpLayer();
    layer->layerView()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerNavLayerDelegate>(root);
    return layer;
}

void OrvPlayerNavLayer::didShareBtn() {
    if (auto d = delegate.lock())
        d->didShareBtn();
}
