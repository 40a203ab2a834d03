#pragma once

#include <pango/pango.h>

namespace ui {

// A Pango context on `map` set up as every text in the platform is measured and drawn: unhinted metrics (sizes do
// not depend on a pixel grid; the phone lays out in points), grey antialiasing, unrounded glyph positions and
// Chinese as the language for fallback fonts. Each user keeps its own font map, under its own lock.
PangoContext* newUnhintedContext(PangoFontMap* map);

} // namespace ui
