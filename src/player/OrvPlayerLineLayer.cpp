#include "player/OrvPlayerLineLayer.h"

#include "core/util/Utils.h"

std::shared_ptr<OrvPlayerLineLayer> OrvPlayerLineLayer::create(const std::shared_ptr<ui::View>& root) {
    std::shared_ptr<OrvPlayerLineLayer> layer(new OrvPlayerLineLayer(root));
    layer->setUpLayer();
    layer->layerView()->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerLineLayerDelegate>(root);
    return layer;
}

void OrvPlayerLineLayer::attach() {
    OrvPlayerLayer::attach();
    disappear();
}

void OrvPlayerLineLayer::setRouteData(std::vector<RouteModel> routes) {
    routes_ = std::move(routes);
    selectedIndex_ = 0;
}

bool OrvPlayerLineLayer::autoSwitchingPlay() {
    if (selectedIndex_ + 1 >= static_cast<int64_t>(routes_.size()))
        return false;
    auto d = delegate.lock();
    if (!d || Utils::netType() < 1)
        return false;
    selectedIndex_ += 1;
    d->didLineIndex(selectedIndex_);
    return true;
}

void OrvPlayerLineLayer::autoFadeOutControlBar() {
    if (auto d = delegate.lock())
        d->autoFadeOutControlBar();
}
