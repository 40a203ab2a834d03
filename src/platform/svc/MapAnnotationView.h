#pragma once

#include "platform/svc/MapAnnotation.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace svc {

class MapView;

// The view that stands for an annotation on the map: its centre sits on the annotation's point (moved by
// centerOffset). A tap on it selects the annotation.
class MapAnnotationView : public ui::View {
public:
    MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

    const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> annotation) { annotation_ = std::move(annotation); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<ui::Image>& image() const { return image_; }
    // Also sizes the view to the picture.
    void setImage(std::shared_ptr<ui::Image> image);
    ui::Point centerOffset;
    ui::Point calloutOffset;
    bool canShowCallout = false;
    bool draggable = false;
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);

    void draw(cairo_t* cr, const ui::Rect& rect) override;
    void touchesBegan(const ui::Touch&) override {}
    void touchesMoved(const ui::Touch&) override {}
    void touchesCancelled(const ui::Touch&) override {}
    void touchesEnded(const ui::Touch& touch) override;

private:
    friend class MapView;
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    std::shared_ptr<ui::Image> image_;
    bool selected_ = false;
    MapView* map_ = nullptr;
};

// The pin-style view: a marker that may drop in when added.
class PinAnnotationView : public MapAnnotationView {
public:
    using MapAnnotationView::MapAnnotationView;
    bool animatesDrop = false;
};

} // namespace svc
