/*
 * Draws the layer's string in its bounds with its font, colour and alignment; wrapping allows any
 * number of lines and turns Clip into word wrapping.
 */
#include "platform/ui/TextLayer.h"

namespace ui {

void TextLayer::drawContents(cairo_t* cr) const {
    TextLayout::Options o;
    o.font = font_;
    o.color = foregroundColor_;
    o.alignment = alignment_;
    o.numberOfLines = wrapped_ ? 0 : 1;
    o.lineBreakMode = truncation_ == LineBreakMode::Clip && wrapped_ ? LineBreakMode::WordWrap : truncation_;
    TextLayout::draw(cr, string_, bounds(), o, false);
}

} // namespace ui
