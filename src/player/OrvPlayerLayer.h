#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizerDelegate.h"

#include <memory>

namespace ui {
class TapGestureRecognizer;
class View;
} // namespace ui

// One overlay of the player view: not a view itself but a small controller that owns one view, its layer view,
// and attaches it to the player view (the root view). The player view places the layer views and shows or hides
// them; a layer counts as visible while its layer view's alpha is not 0.
//
// The layer view carries a single-tap recogniser of its own, so a tap on an empty part of a layer is taken here
// and never reaches the player view (where a tap toggles the controls). Touches on a table row's content are
// refused, so the rows of the route and programme lists stay selectable. Main thread only.
class OrvPlayerLayer : public std::enable_shared_from_this<OrvPlayerLayer>, public ui::GestureRecognizerDelegate {
public:
    static std::shared_ptr<OrvPlayerLayer> create(const std::shared_ptr<ui::View>& root);
    ~OrvPlayerLayer() override;

    std::shared_ptr<ui::View> rootView() const { return rootView_.lock(); }
    const std::shared_ptr<ui::View>& layerView() const { return layerView_; }

    // Adds the layer view to the root view as its top subview.
    virtual void attach();
    void remove();
    virtual void show();
    virtual void disappear();
    bool isVisible() const;
    void updateFrame(const ui::Rect& frame);
    ui::Rect frame() const;
    void addSubview(std::shared_ptr<ui::View> view);

    // The layer view's tap: nothing here; the lists re-arm the controls' auto-hide.
    virtual void oneFingerTwoTaps() {}
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }

    // True for the content view of a table row: the one touch the overlays' recognisers leave to the table.
    static bool isTableCellContentView(const std::shared_ptr<ui::View>& view);

protected:
    explicit OrvPlayerLayer(const std::shared_ptr<ui::View>& root);
    // Second step of making a layer, once it is owned: the tap recogniser, then each subclass's own parts.
    virtual void setUp();

    template <typename T> static std::shared_ptr<T> finish(std::shared_ptr<T> layer) {
        static_cast<OrvPlayerLayer&>(*layer).setUp();
        return layer;
    }

private:
    std::weak_ptr<ui::View> rootView_;
    std::shared_ptr<ui::View> layerView_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
};
