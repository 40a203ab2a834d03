/*
 * Builds Pango layouts from attributed text and layout options, then measures them, finds a caret
 * in them, or draws them with Cairo. makeLayout copies the text without its NUL bytes, turns each
 * run's attributes into a Pango attribute list over the remapped byte ranges, and sets spacing,
 * alignment, wrap width, ellipsizing and height from the options. measure and caretRect lay out on
 * the measuring context of one shared font map held for the call. draw makes a fresh context
 * matched to the Cairo target. layoutSize reads the logical extents, cut to the first lines when
 * the layout holds more lines than were asked for.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/PangoContexts.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace ui {

namespace {

// One font map for the process's texts, apart from the web pages' own.
PangoFonts& fonts() {
    // Created on first call and never deleted, so it is still alive during static destruction.
    static auto* f = new PangoFonts;
    return *f;
}

std::string lower(std::string s) {
    // Bytes are cast to unsigned char before tolower, because passing a negative char, such as a
    // UTF-8 byte, is undefined; only ASCII letters change.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

PangoFontDescription* describe(const Font& font) {
    // familiesFor gives a comma-separated list, which Pango reads as families to try in order.
    PangoFontDescription* d = pango_font_description_from_string(TextLayout::familiesFor(font).c_str());
    pango_font_description_set_weight(d, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // The size is at least 1 point and is given in Pango units: 12 points becomes 12 *
    // PANGO_SCALE.
    pango_font_description_set_absolute_size(d, std::max(1.0, font.size) * PANGO_SCALE);
    return d;
}

guint16 channel(double v) {
    // The value is clamped to [0, 1] and then scaled to 16 bits: 0.5 gives lround(32767.5) =
    // 32768, and 1.2 gives 65535.
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

// Pango takes a NUL for the end of the text, so what follows one would never be shown: NULs are left out, and
// byte offsets into the given text become offsets into what Pango is given.
class WithoutNuls {
public:
    explicit WithoutNuls(const std::string& text) {
        // NUL positions are recorded in ascending order, which offset's lower_bound relies on.
        for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 1))
            nuls_.push_back(at);
        // With no NULs, shown_ stays empty and text() hands back the caller's own string, so no
        // copy is made.
        if (nuls_.empty())
            return;
        shown_.reserve(text.size() - nuls_.size());
        for (char c : text)
            if (c != '\0')
                shown_ += c;
    }
    // given must be the same string the object was built from.
    const std::string& text(const std::string& given) const { return nuls_.empty() ? given : shown_; }
    size_t offset(size_t given) const {
        // Subtracts the number of NULs strictly before given. For "a\0b\0c" (NULs at 1 and 3),
        // given 4 maps to 4 - 2 = 2, which is 'c' in "abc". A NUL's own offset, 3, maps to 2, the
        // byte that now follows it.
        return given - size_t(std::lower_bound(nuls_.begin(), nuls_.end(), given) - nuls_.begin());
    }

private:
    std::vector<size_t> nuls_;
    std::string shown_;
};

PangoLayout* makeLayout(PangoContext* ctx, const AttributedString& text, const TextLayout::Options& o) {
    PangoLayout* layout = pango_layout_new(ctx);
    const WithoutNuls kept(text.string());
    const std::string& shown = kept.text(text.string());
    pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
    PangoFontDescription* base = describe(o.font);
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);

    PangoAttrList* attrs = pango_attr_list_new();
    // Start and end are remapped separately, so a run that covers NULs shrinks by their number.
    auto insert = [&](PangoAttribute* a, size_t start, size_t length) {
        a->start_index = static_cast<guint>(kept.offset(start));
        a->end_index = static_cast<guint>(kept.offset(start + length));
        pango_attr_list_insert(attrs, a);
    };
    // The default colour spans the whole text. Runs that set their own colour add attributes over
    // their own range on top of it.
    insert(pango_attr_foreground_new(channel(o.color.r), channel(o.color.g), channel(o.color.b)), 0,
           text.string().size());
    // Alpha is a separate Pango attribute, because the foreground attribute carries only RGB.
    insert(pango_attr_foreground_alpha_new(channel(o.color.a)), 0, text.string().size());
    for (const auto& run : text.runs()) {
        const auto& a = run.attributes;
        if (a.font) {
            PangoFontDescription* d = describe(*a.font);
            // Pango's font attribute keeps its own copy of the description, so the local one is
            // freed right away.
            insert(pango_attr_font_desc_new(d), run.start, run.length);
            pango_font_description_free(d);
        }
        if (a.foregroundColor) {
            const Color& c = *a.foregroundColor;
            insert(pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b)), run.start, run.length);
            insert(pango_attr_foreground_alpha_new(channel(c.a)), run.start, run.length);
        }
        if (a.backgroundColor) {
            const Color& c = *a.backgroundColor;
            insert(pango_attr_background_new(channel(c.r), channel(c.g), channel(c.b)), run.start, run.length);
            insert(pango_attr_background_alpha_new(channel(c.a)), run.start, run.length);
        }
        if (a.kern)
            insert(pango_attr_letter_spacing_new(static_cast<int>(*a.kern * PANGO_SCALE)), run.start, run.length);
    }
    // The layout takes its own reference to the list, so the local reference is dropped.
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    // Pango spacing applies to the whole layout, so the largest value wins. Option 2 with runs at
    // 4 and unset gives 4.
    double spacing = o.lineSpacing;
    for (const auto& run : text.runs())
        spacing = std::max(spacing, run.attributes.lineSpacing.value_or(0));
    if (spacing > 0)
        pango_layout_set_spacing(layout, static_cast<int>(spacing * PANGO_SCALE));
    // Natural and Left both fall to left alignment. Justified leaves the alignment as it is and
    // turns justification on.
    switch (o.alignment) {
    case TextAlignment::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
    case TextAlignment::Right:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
    case TextAlignment::Justified:
        pango_layout_set_justify(layout, TRUE);
        break;
    default:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    }

    // Wrapping and ellipsizing happen only with a positive width. Clip, WordWrap and the
    // truncating modes all wrap at words, falling back to characters.
    if (o.maxWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(o.maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout,
                              o.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        // Only the three truncating modes ellipsize; Clip just cuts.
        PangoEllipsizeMode e = PANGO_ELLIPSIZE_NONE;
        if (o.lineBreakMode == LineBreakMode::TruncateTail)
            e = PANGO_ELLIPSIZE_END;
        else if (o.lineBreakMode == LineBreakMode::TruncateHead)
            e = PANGO_ELLIPSIZE_START;
        else if (o.lineBreakMode == LineBreakMode::TruncateMiddle)
            e = PANGO_ELLIPSIZE_MIDDLE;
        pango_layout_set_ellipsize(layout, e);
        // Pango's default height means one line once ellipsizing is on.
        pango_layout_set_height(layout, o.numberOfLines > 0 ? -o.numberOfLines : G_MAXINT / 2);
    } else if (o.numberOfLines == 1) {
        // With no width and one line, single-paragraph mode keeps newlines from starting new
        // lines.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }
    return layout;
}

// The size of the first n lines (all when n is 0), in points.
Size layoutSize(PangoLayout* layout, int maxLines) {
    int lines = pango_layout_get_line_count(layout);
    PangoRectangle logical;
    // Only the logical rectangle is requested; the ink extents are skipped.
    pango_layout_get_extents(layout, nullptr, &logical);
    double width = logical.width / double(PANGO_SCALE);
    double height = logical.height / double(PANGO_SCALE);
    // For example, 5 lines of 15 pt with maxLines 2 give the widest of the first two lines and the
    // second line's bottom, 30 pt without spacing.
    if (maxLines > 0 && lines > maxLines) {
        // Clipping without ellipsis can leave more lines in the layout than are shown.
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        int y1 = 0;
        width = 0;
        for (int i = 0; i < maxLines; ++i) {
            int top, bottom;
            pango_layout_iter_get_line_yrange(it, &top, &bottom);
            PangoRectangle line;
            pango_layout_iter_get_line_extents(it, nullptr, &line);
            width = std::max(width, line.width / double(PANGO_SCALE));
            // Line y-ranges are in Pango units from the layout's top, so the last kept line's
            // bottom is the height.
            y1 = bottom;
            if (!pango_layout_iter_next_line(it))
                break;
        }
        pango_layout_iter_free(it);
        height = y1 / double(PANGO_SCALE);
    }
    return {width, height};
}

} // namespace

// The lowercased name is matched by substring, so "HelveticaNeue-Bold" and an empty name both
// become Liberation Sans. "Avenir-Heavy" keeps "Avenir".
std::string TextLayout::familiesFor(const Font& font) {
    std::string n = lower(font.name);
    std::string latin;
    if (n.empty() || n.find("helvetica") != std::string::npos || n.find("system") != std::string::npos ||
        n.find("arial") != std::string::npos || n.find("pingfang") != std::string::npos ||
        n.find("heiti") != std::string::npos)
        latin = "Liberation Sans";
    else {
        latin = font.name;
        if (auto dash = latin.find('-'); dash != std::string::npos)
            latin.resize(dash); // "Family-Bold": the weight is read from the name separately
    }
    return latin + ",Noto Sans CJK SC";
}

Size TextLayout::measure(const AttributedString& text, const Options& options) {
    // An empty text measures 0 by 0 without building a layout.
    if (text.empty())
        return {0, 0};
    PangoFonts::Hold held(fonts());
    PangoLayout* layout = makeLayout(held.measuring(), text, options);
    Size s = layoutSize(layout, options.numberOfLines);
    g_object_unref(layout);
    // The small epsilon keeps rounding noise from adding a point: 14.0000001 gives 14, but 14.2
    // gives 15.
    s.width = std::ceil(s.width - 1e-6);
    s.height = std::ceil(s.height - 1e-6);
    // The width never exceeds the rounded-up wrap width: a maxWidth of 100.3 caps it at 101.
    if (options.maxWidth > 0)
        s.width = std::min(s.width, std::ceil(options.maxWidth));
    return s;
}

Size TextLayout::measure(const std::string& text, const Font& font, double maxWidth, int numberOfLines) {
    Options o;
    o.font = font;
    o.maxWidth = maxWidth;
    o.numberOfLines = numberOfLines;
    // Wrapping at words needs a width and more than one line; otherwise the tail is truncated,
    // which ellipsizes only when a width is set.
    o.lineBreakMode = maxWidth > 0 && numberOfLines != 1 ? LineBreakMode::WordWrap : LineBreakMode::TruncateTail;
    return measure(AttributedString(text), o);
}

Rect TextLayout::caretRect(const AttributedString& text, const Options& options, size_t index) {
    PangoFonts::Hold held(fonts());
    PangoLayout* layout = makeLayout(held.measuring(), text, options);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(
        layout, static_cast<int>(WithoutNuls(text.string()).offset(std::min(index, text.string().size()))), &strong,
        nullptr);
    g_object_unref(layout);
    // Pango's strong cursor gives a zero-width rectangle at the insertion point, converted from
    // Pango units to points.
    return {strong.x / double(PANGO_SCALE), strong.y / double(PANGO_SCALE), 0, strong.height / double(PANGO_SCALE)};
}

void TextLayout::draw(cairo_t* cr, const AttributedString& text, const Rect& rect, const Options& options,
                      bool centreVertically) {
    if (text.empty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    Options o = options;
    // Wrapping and ellipsizing always follow the rect's width, whatever the caller's maxWidth.
    o.maxWidth = rect.width();
    PangoFonts::Hold held(fonts());
    PangoContext* ctx = held.newContext();
    // The new context is matched to cr's transformation and font options before layout, so the
    // glyphs fit the target.
    pango_cairo_update_context(cr, ctx);
    PangoLayout* layout = makeLayout(ctx, text, o);
    if (o.numberOfLines == 0) {
        // As many lines as fit the rect's height; the last one truncated when the mode asks for it.
        pango_layout_set_height(layout, static_cast<int>(rect.height() * PANGO_SCALE));
    }
    // With numberOfLines 0 this is the layout's full logical size, which is used only for vertical
    // centring.
    Size s = layoutSize(layout, o.numberOfLines);
    double y = rect.y();
    if (centreVertically)
        y += (rect.height() - s.height) / 2;
    // Save and restore keep the clip to the rect from leaking into later drawing on cr.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    // The current point sets the top-left corner of the layout.
    cairo_move_to(cr, rect.x(), y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    // The layout holds its own reference to the context, so the context is released after it.
    g_object_unref(ctx);
}

} // namespace ui
