#include "platform/web/WebPageLayer.h"

#include "platform/ui/DisplayRevision.h"

#include <cairo.h>

namespace web {

using namespace ui;

void WebPageLayer::setDocument(std::shared_ptr<WebDocument> document, std::shared_ptr<const WebPictures> pictures) {
    document_ = std::move(document);
    pictures_ = std::move(pictures);
    frozen_.reset();
    DisplayRevision::bump();
}

void WebPageLayer::freeze() {
    frozen_.reset();
    // Not drawn yet: its top is what would show first.
    Rect area = (lastVisible_.height() > 0 ? lastVisible_ : Rect{0, 0, bounds().width(), 1000}).intersection(bounds());
    if (document_ && area.width() > 0 && area.height() > 0) {
        area = Rect{area.x(), area.y() - area.height(), area.width(), area.height() * 3}.intersection(bounds());
        cairo_rectangle_t extents{area.x(), area.y(), area.width(), area.height()};
        frozen_.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents), cairo_surface_destroy);
        cairo_t* cr = cairo_create(frozen_.get());
        static const WebPictures none;
        document_->draw(cr, area, pictures_ ? *pictures_ : none);
        cairo_destroy(cr);
    }
    document_.reset();
}

void WebPageLayer::picturesChanged() {
    DisplayRevision::bump();
}

void WebPageLayer::drawContents(cairo_t* cr) const {
    if (!document_ && frozen_) {
        cairo_set_source_surface(cr, frozen_.get(), 0, 0);
        cairo_paint(cr);
        return;
    }
    if (!document_)
        return;
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    Rect page = bounds();
    Rect visible = Rect{x0, y0, x1 - x0, y1 - y0}.intersection(page);
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    lastVisible_ = visible;
    static const WebPictures none;
    document_->draw(cr, visible, pictures_ ? *pictures_ : none);
}

} // namespace web
