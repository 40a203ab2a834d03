#pragma once

#include "platform/rt/Mutex.h"
#include "platform/rt/ThreadSafety.h"

#include <pango/pango.h>

namespace ui {

// A Pango context on `map` set up as every text in the platform is measured and drawn: unhinted metrics (sizes do
// not depend on a pixel grid; the phone lays out in points), grey antialiasing, unrounded glyph positions and
// Chinese as the language for fallback fonts.
PangoContext* newUnhintedContext(PangoFontMap* map);

// A font map of its own and the context text is measured with, untouched by any drawing transform. Pango objects
// are not thread-safe, so the map and everything made from it are used only inside a Hold, which takes the fonts'
// lock. Each user makes one and never frees it: a worker may still be measuring while the program exits.
class PangoFonts {
public:
    PangoFonts();
    PangoFonts(const PangoFonts&) = delete;
    PangoFonts& operator=(const PangoFonts&) = delete;

    // The fonts, held by one thread for the life of the Hold: the only way to their contexts.
    class OMBRA_SCOPED_CAPABILITY Hold {
    public:
        explicit Hold(PangoFonts& fonts) OMBRA_ACQUIRE(fonts.mutex_) : fonts_(fonts) { fonts_.mutex_.lock(); }
        ~Hold() OMBRA_RELEASE() { fonts_.mutex_.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        PangoContext* measuring() const { return fonts_.measuring_; }
        // A context for drawing on one surface; the caller unrefs it, still holding the fonts.
        PangoContext* newContext() const { return newUnhintedContext(fonts_.map_); }

    private:
        PangoFonts& fonts_;
    };

private:
    rt::Mutex mutex_;
    PangoFontMap* const map_ OMBRA_PT_GUARDED_BY(mutex_);
    PangoContext* const measuring_ OMBRA_PT_GUARDED_BY(mutex_);
};

} // namespace ui
