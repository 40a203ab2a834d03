#include "platform/ui/Layer.h"

#include <algorithm>

namespace ui {

Layer::Layer() = default;

Layer::~Layer() {
    for (auto& s : sublayers_)
        s->superlayer_.reset();
}

Rect Layer::frame() const {
    Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
    if (transform_.isIdentity())
        return local.offsetBy(position_.x, position_.y);
    return transform_.apply(local).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& f) {
    // As on the phone, a transformed layer keeps its transform and takes the new size untransformed.
    bounds_.size = f.size;
    position_ = {f.midX(), f.midY()};
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this)
        return;
    layer->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    layer->superlayer_ = weak_from_this();
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
}

void Layer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    superlayer_.reset();
    if (!parent)
        return;
    auto& list = parent->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; });
    if (it != list.end())
        list.erase(it);
}

void Layer::drawContents(cairo_t*) const {}

} // namespace ui
