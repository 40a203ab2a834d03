#include "platform/web/WebPageLayer.h"

#include "platform/ui/DisplayRevision.h"

#include <cairo.h>

namespace web {

using namespace ui;

void WebPageLayer::setDocument(std::shared_ptr<WebDocument> document, std::shared_ptr<const WebPictures> pictures) {
    document_ = std::move(document);
    pictures_ = std::move(pictures);
    DisplayRevision::bump();
}

void WebPageLayer::picturesChanged() {
    DisplayRevision::bump();
}

void WebPageLayer::drawContents(cairo_t* cr) const {
    if (!document_)
        return;
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    Rect page = bounds();
    Rect visible = Rect{x0, y0, x1 - x0, y1 - y0}.intersection(page);
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    static const WebPictures none;
    document_->draw(cr, visible, pictures_ ? *pictures_ : none);
}

} // namespace web
