/*
 * A map marker view starts as a 16 by 16 square until setImage sizes it to its image, which draw
 * scales to fill the bounds. A touch ending inside it asks its map to select it.
 */
#include "platform/svc/MapAnnotationView.h"

#include "platform/svc/MapView.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Image.h"

namespace svc {

MapAnnotationView::MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : ui::View(ui::Rect{0, 0, 16, 16}), annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {}

void MapAnnotationView::setImage(std::shared_ptr<ui::Image> image) {
    image_ = std::move(image);
    if (image_)
        setSize(image_->size());
    setNeedsDisplay();
}

void MapAnnotationView::setSelected(bool selected, bool) {
    // The animated flag is ignored; selection is only stored.
    selected_ = selected;
}

void MapAnnotationView::draw(cairo_t* cr, const ui::Rect&) {
    if (image_)
        ui::drawImage(cr, *image_, bounds(), ui::ContentMode::ScaleToFill);
}

void MapAnnotationView::touchesEnded(const ui::Touch& touch) {
    // map_ is set by MapView, so a view not on a map, or one without an annotation, ignores taps.
    if (map_ && pointInside(touch.locationIn(this)) && annotation_)
        map_->userSelected(*this);
}

} // namespace svc
