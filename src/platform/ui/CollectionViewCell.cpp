/*
 * Builds a collection item from a content view and optional background and selected-background
 * views, all kept at the cell's bounds. attachParts stacks them in a fixed order: the background
 * at index 0, the selected background above it and the content view on top. It does this only once
 * the cell is owned by a shared_ptr. It runs from every setter, every superview move and every
 * layout, so it must cope with parts that are already attached. The selected and highlighted flags
 * only decide whether the selected background shows.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CollectionView.h"

namespace ui {

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect{0, 0, 50, 50}) {}

CollectionViewCell::CollectionViewCell(const Rect& frame) : ListCell<CollectionReusableView>(frame) {
    // The flexible mask keeps the content view at the cell's size when the cell is resized, even
    // before layoutSubviews runs.
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

// A view cannot take subviews before it is owned, and subclasses build their cells in constructors: the
// parts join the cell when it joins a superview or lays out.
void CollectionViewCell::attachParts() {
    // An expired weak_from_this means no shared_ptr owns the cell yet, for example inside a
    // subclass constructor, so attaching waits for a later call.
    if (weak_from_this().expired())
        return;
    // The superview check makes repeated calls do nothing for parts that are already in place.
    if (backgroundView_ && backgroundView_->superview().get() != this)
        insertSubview(backgroundView_, 0);
    // Index 1 puts the selected background above the background view when there is one, and at the
    // bottom otherwise.
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() != this)
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    if (contentView_->superview().get() != this)
        addSubview(contentView_);
    updateBackgrounds();
}

void CollectionViewCell::willMoveToSuperview(View* newSuperview) {
    ListCell<CollectionReusableView>::willMoveToSuperview(newSuperview);
    attachParts();
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    // The old view is taken off the cell first, so a replaced background does not stay on screen.
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    attachParts();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    attachParts();
}

void CollectionViewCell::updateBackgrounds() {
    // A touch highlight shows the selected background, and releasing the touch hides it again
    // unless the cell is selected.
    if (selectedBackgroundView_)
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateBackgrounds();
}

void CollectionViewCell::prepareForReuse() {
    // A reused cell starts unselected and unhighlighted, so it does not carry over the look of the
    // item it showed before.
    setSelected(false);
    setHighlighted(false);
    stopTouchTracking();
}

CollectionView* CollectionViewCell::collectionView() const {
    auto host = listHost();
    // Returns null while the cell has no list host.
    return host ? static_cast<CollectionView*>(host->listView()) : nullptr;
}

void CollectionViewCell::layoutSubviews() {
    // Attaching first means parts set after the last superview move are also sized in this same
    // pass.
    attachParts();
    Rect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_)
        backgroundView_->setFrame(b);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(b);
}

} // namespace ui
