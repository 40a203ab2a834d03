#include "platform/web/engine/WebFrameElement.h"

namespace web {

WebFrameElement::WebFrameElement(const std::shared_ptr<litehtml::document>& doc, Drawer drawer)
    : litehtml::el_image(doc), drawer_(std::move(drawer)) {}

void WebFrameElement::parse_attributes() {
    // Not the picture's: the address is a page, loaded by the view, never fetched as a picture.
    const char* width = get_attr("width");
    const char* height = get_attr("height");
    m_style.add_property("width", width ? width : "300", nullptr, false, this);
    m_style.add_property("height", height ? height : "150", nullptr, false, this);
}

void WebFrameElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    litehtml::el_image::draw(hdc, x, y, clip);
    litehtml::position box = m_pos;
    box.x += x;
    box.y += y;
    if (drawer_ && box.width > 0 && box.height > 0 && (!clip || box.does_intersect(clip)))
        drawer_(hdc, box);
}

} // namespace web
