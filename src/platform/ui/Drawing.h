#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>

typedef struct _cairo cairo_t;

namespace ui {

class Image;
enum class ContentMode;

// Small Cairo helpers shared by the views that draw themselves and by the renderer.
void setSourceColor(cairo_t* cr, const Color& color);
void addRoundedRect(cairo_t* cr, const Rect& rect, double radius);
// Fills a rectangle with a colour (a view's own draw() painting its background).
void fillRect(cairo_t* cr, const Rect& rect, const Color& color);
// Where a picture of `size` lands in `bounds` under a content mode.
Rect contentRect(Size size, const Rect& bounds, ContentMode mode);
void drawImage(cairo_t* cr, const Image& image, const Rect& bounds, ContentMode mode, double alpha = 1.0);

} // namespace ui
