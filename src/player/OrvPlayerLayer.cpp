/*
 * Base behaviour shared by every player overlay: the constructor makes the layer view, and
 * create() passes the new object to finish(), which calls setUp() only once a shared_ptr owns it,
 * because setUp() needs weak_from_this() and shared_from_this(). setUp() adds the single-tap
 * recogniser with this object as its delegate. attach(), show(), disappear() and updateFrame() act
 * only on the layer view, so a layer's visibility is just that view's alpha.
 */
#include "player/OrvPlayerLayer.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

OrvPlayerLayer::OrvPlayerLayer(const std::shared_ptr<ui::View>& root)
    : rootView_(root), layerView_(std::make_shared<ui::View>()) {}

OrvPlayerLayer::~OrvPlayerLayer() = default;

std::shared_ptr<OrvPlayerLayer> OrvPlayerLayer::create(const std::shared_ptr<ui::View>& root) {
    return finish(std::shared_ptr<OrvPlayerLayer>(new OrvPlayerLayer(root)));
}

void OrvPlayerLayer::setUp() {
    tap_ = ui::TapGestureRecognizer::create(1);
    // oneFingerTwoTaps() is virtual, so a subclass override such as the route list's runs on this
    // tap.
    tap_->addTarget(weak_from_this(),
                    rt::weakCallback(this, [](auto self, ui::GestureRecognizer&) { self->oneFingerTwoTaps(); }));
    // The layer chooses which touches its recogniser takes, through
    // gestureRecognizerShouldReceiveTouch below.
    tap_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this()));
    layerView_->addGestureRecognizer(tap_);
}

void OrvPlayerLayer::attach() {
    // When the player view is already gone, the layer view is not attached at all.
    if (auto root = rootView())
        root->addSubview(layerView_);
}

void OrvPlayerLayer::remove() {
    layerView_->removeFromSuperview();
}

void OrvPlayerLayer::show() {
    layerView_->setAlpha(1);
}

void OrvPlayerLayer::disappear() {
    layerView_->setAlpha(0);
}

bool OrvPlayerLayer::isVisible() const {
    // Any nonzero alpha counts, so a layer that is part way through a fade is still visible.
    return layerView_->alpha() != 0;
}

void OrvPlayerLayer::updateFrame(const ui::Rect& frame) {
    layerView_->setFrame(frame);
}

ui::Rect OrvPlayerLayer::frame() const {
    return layerView_->frame();
}

void OrvPlayerLayer::addSubview(std::shared_ptr<ui::View> view) {
    layerView_->addSubview(std::move(view));
}

bool OrvPlayerLayer::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    return !isTableCellContentView(touch.view.lock());
}

bool OrvPlayerLayer::isTableCellContentView(const std::shared_ptr<ui::View>& view) {
    if (!view)
        return false;
    // Only the cell's content view itself gives true; a label inside it has the content view as
    // superview, not the cell, so it gives false.
    auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(view->superview());
    return cell && cell->contentView() == view;
}
