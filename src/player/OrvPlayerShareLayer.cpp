#include "player/OrvPlayerShareLayer.h"

OrvPlayerShareLayer::OrvPlayerShareLayer(const std::shared_ptr<ui::View>& root,
                                         std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerShareLayer> OrvPlayerShareLayer::create(const std::shared_ptr<ui::View>& root,
                                                                 std::shared_ptr<OrvPlayerConfig> config) {
    std::shared_ptr<OrvPlayerShareLayer> layer(new OrvPlayerShareLayer(root, std::move(config)));
    layer->setUpLayer();
    layer->layerView()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
    return layer;
}

void OrvPlayerShareLayer::attach() {
    OrvPlayerLayer::attach();
    disappear();
}
