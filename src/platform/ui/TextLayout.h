#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"

#include <string>

typedef struct _cairo cairo_t;

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Measures and draws text with Pango. "Helvetica" (and the system font) map to Liberation Sans, which has
// the same metrics; every family falls back to Noto Sans CJK for Chinese. Sizes are in points.
class TextLayout {
public:
    struct Options {
        Font font;                    // for runs that set none
        Color color = Color::black(); // likewise
        double maxWidth = 0;          // 0: one unbounded line per paragraph
        int numberOfLines = 1;        // 0: as many as the text needs
        LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
        TextAlignment alignment = TextAlignment::Natural;
        double lineSpacing = 0; // extra points between lines (a run's paragraph spacing may add)
    };

    // The size the text takes, rounded up to whole points (as labels size on the phone).
    static Size measure(const AttributedString& text, const Options& options);
    static Size measure(const std::string& text, const Font& font, double maxWidth = 0, int numberOfLines = 1);

    // Draws the text into rect (top-aligned unless centreVertically), wrapped and cut to the rect's width.
    static void draw(cairo_t* cr, const AttributedString& text, const Rect& rect, const Options& options,
                     bool centreVertically);

    // Where a caret before byte `index` of the text stands, laid out as measure() lays it out: a rectangle of
    // no width and the line's height, in the text's own coordinates (an empty text has one line).
    static Rect caretRect(const AttributedString& text, const Options& options, size_t index);

    // The Pango family list a font name maps to (for tests and diagnostics).
    static std::string familiesFor(const Font& font);
};

} // namespace ui
