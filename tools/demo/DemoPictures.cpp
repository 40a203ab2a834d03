/*
 * Draws PNG pictures on demand with cairo and pango. forPath parses an /img/ path into either a
 * colour card or a code card, each drawn onto a fresh RGB image surface, and toPng collects the
 * encoded file in memory. Nothing is kept between calls.
 */
#include "DemoPictures.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <functional>

namespace {

// Cairo calls this once per chunk of PNG output, and each chunk is appended to the std::string
// passed as closure.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string toPng(cairo_surface_t* surface) {
    std::string out;
    cairo_surface_write_to_png_stream(surface, appendPng, &out);
    return out;
}

void setColour(cairo_t* cr, unsigned rgb, double alpha = 1) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// Centred text in a box, at most two lines, shrunk until it fits.
void caption(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double size) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_width(layout, int(w * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int tw = 0, th = 0;
    // Starts at the given size and multiplies it by 0.85 whenever the text is too tall or wraps to
    // more than two lines, e.g. 84, 71.4, 60.7. Once the size falls below 6 the loop ends, leaving
    // the last size tried.
    for (; size >= 6; size *= 0.85) {
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC Bold");
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_get_pixel_size(layout, &tw, &th);
        if (th <= h && pango_layout_get_line_count(layout) <= 2)
            break;
    }
    cairo_move_to(cr, x, y + (h - th) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

} // namespace

std::string DemoPictures::card(int width, int height, unsigned colour, const std::string& text) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    setColour(cr, colour);
    cairo_paint(cr);
    // A lighter band across the lower part, so cards of one colour still look like pictures.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, height);
    // Over the flat colour, the gradient runs from white at 18% opacity at the top to black at 25%
    // at the bottom.
    cairo_pattern_add_color_stop_rgba(shade, 0, 1, 1, 1, 0.18);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0.25);
    cairo_set_source(cr, shade);
    cairo_paint(cr);
    cairo_pattern_destroy(shade);
    cairo_set_source_rgb(cr, 1, 1, 1);
    double margin = std::min(width, height) * 0.08;
    caption(cr, text, margin, margin, width - 2 * margin, height - 2 * margin, std::min(width, height) * 0.28);
    cairo_destroy(cr);
    std::string png = toPng(surface);
    cairo_surface_destroy(surface);
    return png;
}

std::string DemoPictures::codeCard(const std::string& code) {
    // 25 cells of 8 pixels plus a 16-pixel border on each side make a 232-pixel square, with 40
    // more pixels below for the code's text.
    const int cells = 25, cell = 8, quiet = 16, side = cells * cell + 2 * quiet;
    const int height = side + 40;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The pattern comes from std::hash of the code, so within one run of the program a code always
    // gives the same pattern.
    size_t seed = std::hash<std::string>()(code);
    auto finder = [&](int cx, int cy) {
        return cx >= 0 && cy >= 0 && cx < 7 && cy < 7 &&
               (cx == 0 || cy == 0 || cx == 6 || cy == 6 || (cx >= 2 && cx <= 4 && cy >= 2 && cy <= 4));
    };
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // The 8x8 corner areas hold three fixed 7x7 squares (an outer ring and a 3x3 centre)
            // with a light eighth row and column. Every other cell takes one bit from a 64-bit
            // linear congruential sequence.
            bool inCorner = (x < 8 && y < 8) || (x >= cells - 8 && y < 8) || (x < 8 && y >= cells - 8);
            bool dark = false;
            if (inCorner)
                dark = finder(x, y) || finder(x - (cells - 7), y) || finder(x, y - (cells - 7));
            else {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                dark = (seed >> 33) & 1;
            }
            if (dark)
                cairo_rectangle(cr, quiet + x * cell, quiet + y * cell, cell, cell);
        }
    // All dark cells were added to one path and are filled together. The source is still black, so
    // the caption is drawn in black too.
    cairo_fill(cr);
    caption(cr, code, 4, side - 6, side - 8, 40, 16);
    cairo_destroy(cr);
    std::string png = toPng(surface);
    cairo_surface_destroy(surface);
    return png;
}

std::optional<std::string> DemoPictures::forPath(const std::string& path) {
    const std::string prefix = "/img/";
    if (path.rfind(prefix, 0) != 0 || path.size() < prefix.size() + 5 || path.compare(path.size() - 4, 4, ".png"))
        return std::nullopt;
    std::string rest = path.substr(prefix.size(), path.size() - prefix.size() - 4);
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    std::string kind = rest.substr(0, slash), text = rest.substr(slash + 1);
    if (kind == "qr")
        return codeCard(text);
    int w = 0, h = 0;
    unsigned colour = 0;
    char tail = 0;
    // The result must be exactly 3, because a fourth conversion means something follows the hex
    // digits: "640x300-e74c3c" passes, but "640x300-e74c3cz" does not. %6x also accepts fewer than
    // six digits.
    if (std::sscanf(kind.c_str(), "%dx%d-%6x%c", &w, &h, &colour, &tail) != 3 || w < 8 || h < 8 || w > 2000 || h > 2000)
        return std::nullopt;
    return card(w, h, colour, text);
}
