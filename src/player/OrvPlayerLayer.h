#pragma once

#include "platform/ui/GestureRecognizerDelegate.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {
class TapGestureRecognizer;
}

// One overlay of the player view: a small controller that owns its layer view and attaches it to the player
// view (its root). The layer view's alpha is the layer's visibility. A tap on the layer view is taken by the
// layer's own recogniser, so it never reaches the player view's tap (which shows or hides the overlay); touches
// on table rows are let through so the rows stay selectable.
class OrvPlayerLayer : public ui::GestureRecognizerDelegate, public std::enable_shared_from_this<OrvPlayerLayer> {
public:
    ~OrvPlayerLayer() override;

    std::shared_ptr<ui::View> rootView() const { return rootView_.lock(); }
    const std::shared_ptr<ui::View>& layerView() const { return layerView_; }

    // The layer view becomes the root view's top subview.
    virtual void attach();
    void remove();
    virtual void show();
    virtual void disappear();
    bool isVisible() const { return layerView_->alpha() != 0; }
    void updateFrame(const ui::Rect& frame) { layerView_->setFrame(frame); }
    ui::Rect frame() const { return layerView_->frame(); }
    void addSubview(std::shared_ptr<ui::View> view) { layerView_->addSubview(std::move(view)); }

    // The layer view's tap.
    virtual void oneFingerTwoTaps() {}

    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    // True for the content view of a table row: overlays leave touches there to the row.
    static bool isTableCellContentView(const std::shared_ptr<ui::View>& view);

protected:
    // initLayerAttachTo: keeps the root, makes the layer view; does not attach. Call setUpLayer() once the
    // layer is held by a shared pointer.
    explicit OrvPlayerLayer(const std::shared_ptr<ui::View>& root);
    void setUpLayer();

private:
    std::weak_ptr<ui::View> rootView_;
    std::shared_ptr<ui::View> layerView_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
};
