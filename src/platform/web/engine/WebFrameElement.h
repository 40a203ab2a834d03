#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

// The engine's own header first: its element headers rely on what it declares.
#include <litehtml.h>

#include <el_image.h>

#include <functional>
#include <string>

namespace web {

// A frame in a page (<iframe>, <frame>): a box of its own size (300 by 150 unless the page says otherwise) in
// which the frame's page, once loaded, is drawn.
class WebFrameElement : public litehtml::el_image {
public:
    using Drawer = std::function<void(litehtml::uint_ptr hdc, const litehtml::position& box)>;
    WebFrameElement(const std::shared_ptr<litehtml::document>& doc, Drawer drawer);

    void parse_attributes() override;
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

private:
    Drawer drawer_;
};

} // namespace web
