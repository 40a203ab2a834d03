/*
 * Creates unhinted Pango contexts for measuring and drawing text from one Cairo font map.
 */
#include "platform/ui/PangoContexts.h"

#include <pango/pangocairo.h>

namespace ui {

PangoContext* newUnhintedContext(PangoFontMap* map) {
    PangoContext* ctx = pango_font_map_create_context(map);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, fo);
    // The context keeps its own copy of the options, so they can be freed here.
    cairo_font_options_destroy(fo);
    pango_context_set_language(ctx, pango_language_from_string("zh-cn"));
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

// map_ is declared before measuring_, so it is built first.
PangoFonts::PangoFonts() : map_(pango_cairo_font_map_new()), measuring_(newUnhintedContext(map_)) {}

} // namespace ui
