#pragma once

#include "platform/ui/Layer.h"
#include "platform/web/WebDocument.h"

#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace web {

// A layer that draws a laid-out web page, only the part of it that shows through the clip it is drawn in
// (the scroll view's bounds), so a long page costs a screenful per frame.
class WebPageLayer : public ui::Layer {
public:
    void setDocument(std::shared_ptr<WebDocument> document, std::shared_ptr<const WebPictures> pictures);
    const std::shared_ptr<WebDocument>& document() const { return document_; }
    // The pictures changed: draw again.
    void picturesChanged();
    // Lets go of the document and shows what it drew last (and a screenful either side) until the next document
    // is set: for while the page is laid out again elsewhere.
    void freeze();

    void drawContents(cairo_t* cr) const override;

private:
    std::shared_ptr<WebDocument> document_;
    std::shared_ptr<const WebPictures> pictures_;
    std::shared_ptr<cairo_surface_t> frozen_; // drawing operations, not pixels
    mutable ui::Rect lastVisible_;
};

} // namespace web
