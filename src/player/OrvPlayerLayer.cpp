#include "player/OrvPlayerLayer.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

OrvPlayerLayer::OrvPlayerLayer(const std::shared_ptr<ui::View>& root)
    : rootView_(root), layerView_(std::make_shared<ui::View>()) {}

OrvPlayerLayer::~OrvPlayerLayer() {
    if (tap_)
        layerView_->removeGestureRecognizer(tap_.get());
}

void OrvPlayerLayer::setUpLayer() {
    tap_ = ui::TapGestureRecognizer::create(1);
    std::weak_ptr<OrvPlayerLayer> weak = shared_from_this();
    tap_->addTarget([weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (self && g.state() == ui::GestureState::Ended)
            self->oneFingerTwoTaps();
    });
    tap_->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(shared_from_this()));
    layerView_->addGestureRecognizer(tap_);
}

void OrvPlayerLayer::attach() {
    if (auto root = rootView_.lock())
        root->addSubview(layerView_);
}

void OrvPlayerLayer::remove() { layerView_->removeFromSuperview(); }

void OrvPlayerLayer::show() { layerView_->setAlpha(1); }

void OrvPlayerLayer::disappear() { layerView_->setAlpha(0); }

bool OrvPlayerLayer::isTableCellContentView(const std::shared_ptr<ui::View>& view) {
    if (!view)
        return false;
    auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(view->superview());
    return cell && cell->contentView() == view;
}

bool OrvPlayerLayer::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    return !isTableCellContentView(touch.view.lock());
}
