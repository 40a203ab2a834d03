#pragma once

#include <pango/pango.h>

#include <mutex>

namespace ui {

// A Pango context on `map` set up as every text in the platform is measured and drawn: unhinted metrics (sizes do
// not depend on a pixel grid; the phone lays out in points), grey antialiasing, unrounded glyph positions and
// Chinese as the language for fallback fonts.
PangoContext* newUnhintedContext(PangoFontMap* map);

// A font map of its own, the lock every use of it holds (Pango objects are not thread-safe) and the context text
// is measured with, untouched by any drawing transform. Each user makes one and never frees it: a worker may still
// be measuring while the program exits.
struct PangoFonts {
    PangoFonts();
    PangoFonts(const PangoFonts&) = delete;
    PangoFonts& operator=(const PangoFonts&) = delete;

    // A context for drawing on one surface; the caller holds `lock` and unrefs it.
    PangoContext* newContext() const { return newUnhintedContext(map); }

    PangoFontMap* const map;
    std::mutex lock;
    PangoContext* const measuring;
};

} // namespace ui
