/*
 * Serves as the layout engine's container: it builds and measures Pango fonts, splits and
 * transforms text, resolves addresses and colours, and draws text, list markers, backgrounds,
 * borders, clips and frames onto cairo. During layout it only records things. It collects the
 * pictures and frames a page asks for, the addresses it refuses, and alt texts, and it reads
 * picture sizes and the viewport given by the constructor or prepareLayout. Drawing is bracketed
 * by beginDrawing and endDrawing, which set the target context, the fetched pictures and a Pango
 * context. Callbacks that need those draw nothing outside the bracket. Every Pango call holds the
 * one shared font map from pageFonts.
 */
#include "platform/web/engine/WebDocumentContainer.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/PangoContexts.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebLineBreaks.h"
#include "platform/web/engine/WebElement.h"
#include "platform/web/engine/WebFrameElement.h"
#include "platform/web/engine/WebStyleElement.h"

#include <pango/pangocairo.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <url.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <strings.h>

namespace web {

using namespace ui;

namespace {

// The size get_default_font_size hands the engine.
constexpr int kDefaultFontSize = 16;
// A run of letters longer than this is laid out in pieces, so one enormous word can neither cost a long measure
// nor be drawn whole on every frame; the pieces wrap like any words.
constexpr size_t kLongestWord = 48;
// Words whose width each font remembers: a page of millions of distinct words would otherwise keep them all.
constexpr size_t kMaxCachedWidthsPerFont = 4096;

// Strips blanks and both kinds of quote from the two ends only, so `'Times New Roman'` reads as
// Times New Roman. Quotes inside a name stay.
std::string trimmed(std::string s) {
    // Each char is widened through unsigned char, so UTF-8 bytes above 0x7f never reach isspace as
    // negative values.
    auto blank = [](unsigned char c) { return std::isspace(c) || c == '"' || c == '\''; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

// CSS family names to the fonts this machine has; Chinese always falls back to Noto Sans CJK. Emoji are not named:
// Pango asks for the "emoji" family for their runs itself (Noto Color Emoji), while a colour font named in the
// list would be sorted ahead of every other and draw digits and spaces too.
std::string familiesFor(const std::string& faceNames) {
    // Builds a comma-separated Pango family list, always ending in Noto Sans CJK SC, with a
    // Liberation family ahead of it.
    std::string out;
    size_t start = 0;
    // The `<=` lets an empty input or a trailing comma give one empty name. That name maps to
    // Liberation Sans, so "" yields "Liberation Sans,Noto Sans CJK SC".
    while (start <= faceNames.size()) {
        size_t comma = faceNames.find(',', start);
        std::string name =
            trimmed(faceNames.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        std::string low = name;
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string family;
        // The checks are substring tests taken in order. Emoji names are dropped first, then
        // serif, mono and sans names are matched, so "Times New Roman" becomes Liberation Serif
        // before the later tests run.
        if (low.find("emoji") != std::string::npos || low == "segoe ui symbol") {
            // The page's own emoji and symbol fonts are left out too, for the same reason.
        } else if (low == "serif" || low.find("times") != std::string::npos || low.find("georgia") != std::string::npos)
            family = "Liberation Serif";
        else if (low == "monospace" || low.find("courier") != std::string::npos ||
                 low.find("mono") != std::string::npos)
            family = "Liberation Mono";
        else if (low.empty() || low == "sans-serif" || low.find("arial") != std::string::npos ||
                 low.find("helvetica") != std::string::npos || low == "system-ui" || low == "-apple-system")
            family = "Liberation Sans";
        else if (!name.empty() && static_cast<unsigned char>(name[0]) >= 0x80)
            family = "Noto Sans CJK SC"; // a Chinese family name (宋体, 微软雅黑)
        else
            family = name;
        // Skips a family already in the list, so "Arial, Helvetica, sans-serif" contributes
        // Liberation Sans once.
        if (!family.empty() && out.find(family) == std::string::npos) {
            // Pango reads commas as the list's separators only.
            family.erase(std::remove_if(family.begin(), family.end(), [](char c) { return c == ',' || c == ';'; }),
                         family.end());
            out += (out.empty() ? "" : ",") + family;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // When no name mapped to a Liberation face, Liberation Sans is added as the Latin fallback.
    // For example, "Roboto" gives "Roboto,Liberation Sans,Noto Sans CJK SC".
    if (out.find("Liberation") == std::string::npos)
        out += (out.empty() ? "" : ",") + std::string("Liberation Sans");
    return out + ",Noto Sans CJK SC";
}

// A text the engine asks to measure or draw, up to its bound and cut where a character starts.
std::string_view boundedRun(const char* text) {
    // strnlen stops one byte past the bound, so the check below can see an overlong text without
    // scanning all of it.
    size_t length = strnlen(text, rt::kMaxPageTextRunBytes + 1);
    if (length > rt::kMaxPageTextRunBytes) {
        int32_t end = static_cast<int32_t>(rt::kMaxPageTextRunBytes);
        // Moves the cut back to the first byte of the character that straddles the bound, so a
        // multi-byte UTF-8 sequence is never split. That character is left out.
        U8_SET_CP_START(reinterpret_cast<const uint8_t*>(text), 0, end);
        length = static_cast<size_t>(end);
    }
    // The view points into the caller's text, so it is valid only as long as that text is.
    return {text, length};
}

void setColor(cairo_t* cr, const litehtml::web_color& c) {
    // Engine channels run from 0 to 255, and cairo takes 0 to 1.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void roundedRect(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
    double x = p.x, y = p.y, w = p.width, h = p.height;
    // Only the horizontal radii are used. Each is clamped to half the shorter side, so a 100×40
    // box with 30px corners gets 20px arcs.
    auto clampR = [&](int v) { return std::clamp(double(v), 0.0, std::min(w, h) / 2); };
    double tl = clampR(r.top_left_x), tr = clampR(r.top_right_x), br = clampR(r.bottom_right_x),
           bl = clampR(r.bottom_left_x);
    // A new sub-path keeps the shape from joining any current point left by earlier drawing.
    cairo_new_sub_path(cr);
    // When every corner is square, a plain rectangle is cheaper than four zero arcs.
    if (tl + tr + br + bl <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Arcs run clockwise from the top-right corner. cairo joins each arc's end to the next arc's
    // start with the straight edges.
    cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A colour written as hue, saturation and lightness, as "rgba(r, g, b, a)"; empty if it does not read as one.
std::string fromHsl(std::string_view s) {
    // Both "hsl(120, 50%, 50%)" and "hsl(120 50% 50% / .5)" are read: whatever precedes the "(" is
    // ignored.
    size_t open = s.find('(');
    if (open == std::string_view::npos)
        return {};
    std::vector<double> values;
    std::string args(s.substr(open + 1));
    // Commas, slashes and the closing parenthesis become spaces, so the comma and space syntaxes
    // split into the same words.
    for (char& c : args)
        if (c == ',' || c == '/' || c == ')')
            c = ' ';
    std::istringstream in(args);
    std::string word;
    // At most four numbers are read: hue, saturation, lightness and an optional alpha. Any extra
    // words are ignored.
    while (in >> word && values.size() < 4) {
        char* end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        // A word that does not start with a number rejects the whole colour, for example "none". A
        // unit such as "deg" is parsed but left as is.
        if (end == word.c_str() || !std::isfinite(v))
            return {};
        // A "%" divides only the fourth value, the alpha, by 100. Saturation and lightness keep
        // their percent figure and are divided by 100 below. "turn" and "rad" are turned into
        // degrees.
        if (std::string_view(end) == "%")
            v /= values.size() == 3 ? 100 : 1;
        else if (std::string_view(end) == "turn")
            v *= 360;
        else if (std::string_view(end) == "rad")
            v *= 180 / M_PI;
        values.push_back(v);
    }
    if (values.size() < 3)
        return {};
    // The hue is wrapped into 0–360 even when negative, then scaled to 0–1. For example, -30
    // becomes 330, then 0.9167.
    double h = std::fmod(std::fmod(values[0], 360) + 360, 360) / 360;
    double sat = std::clamp(values[1] / 100, 0.0, 1.0), light = std::clamp(values[2] / 100, 0.0, 1.0);
    double alpha = values.size() > 3 ? std::clamp(values[3], 0.0, 1.0) : 1.0;
    // Uses the usual HSL conversion. For hsl(120,100%,50%), q = 1 and p = 0. The red sample at
    // h+1/3 = 2/3 gives p = 0, green at 1/3 gives q = 255, and blue at 0 gives 0. The result is
    // "rgba(0, 255, 0, 1.000000)".
    double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat, p = 2 * light - q;
    auto channel = [&](double t) {
        // Since h lies in 0–1 and the offsets are ±1/3, a single wrap brings t back into 0–1.
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        double v = t < 1.0 / 6 ? p + (q - p) * 6 * t : t < 0.5 ? q : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6 : p;
        return static_cast<int>(std::lround(v * 255));
    };
    return "rgba(" + std::to_string(channel(h + 1.0 / 3)) + ", " + std::to_string(channel(h)) + ", " +
           std::to_string(channel(h - 1.0 / 3)) + ", " + std::to_string(alpha) + ")";
}

// Sets a dashed or dotted border's pattern for the strokes that follow: dashes three widths long, dots round where
// the border is wide enough to show them round. False for any other style, which draws solid.
bool setBorderDashes(cairo_t* cr, const litehtml::border& edge) {
    // Treats a zero width as 1, so the pattern never has zero-length periods.
    const double w = std::max(1, edge.width);
    if (edge.style == litehtml::border_style_dashed) {
        const double dashes[] = {3 * w, 3 * w};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        return true;
    }
    if (edge.style == litehtml::border_style_dotted) {
        const bool round = w >= 3;
        // Round dots are zero-length dashes with round caps, one dot every 2w. The -w/2 offset
        // puts the first dot's centre w/2 along, so its cap starts at the line's start. With w =
        // 4, dots cover 0–4, 8–12 and so on. Narrower dotted borders use square w-on, w-off dots.
        const double dots[] = {round ? 0 : w, round ? 2 * w : w};
        cairo_set_dash(cr, dots, 2, round ? -w / 2 : 0);
        cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        return true;
    }
    return false;
}

bool isColorName(std::string_view word) {
    // Walks the engine's named-colour table up to its null-named end, matching whole words without
    // regard to case.
    for (const litehtml::def_color* d = litehtml::g_def_colors; d->name; ++d)
        if (word.size() == std::strlen(d->name) && strncasecmp(word.data(), d->name, word.size()) == 0)
            return true;
    return false;
}

// A colour the engine does not read itself: hsl() as its own colour, a gradient as its first colour stop (or
// nothing drawn); anything else as the engine would have it.
std::string readableColor(const std::string& color) {
    // Everything is lowercased first, so "HSL(" and "Linear-Gradient" match the prefixes below.
    std::string s;
    for (char c : color)
        s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto asColor = [](const std::string& word) -> std::string {
        if (word.rfind("hsl", 0) == 0)
            return fromHsl(word);
        // Accepted as colours: a "#" with at least one character after it, any word beginning
        // "rgb", or a named colour. Anything else, such as "to" or "45deg", gives empty.
        if ((word.size() > 1 && word[0] == '#') || word.rfind("rgb", 0) == 0 || isColorName(word))
            return word;
        return {};
    };
    if (s.rfind("hsl", 0) == 0)
        return fromHsl(s);
    // The last of a background's layers, read as a word of its own: "center,#ffe".
    if (size_t comma = s.rfind(','); comma != std::string::npos && s.find('(') == std::string::npos)
        return asColor(s.substr(comma + 1));
    // Input that is not hsl, not a comma list without parentheses and not a gradient gives an
    // empty string.
    if (s.find("gradient") == std::string::npos)
        return {};
    // The stops follow the first "(": the first that starts with a colour gives it.
    size_t at = s.find('(');
    // Each candidate runs from the next non-separator to a comma or space outside parentheses, or
    // to an unmatched ")". In "linear-gradient(to right, rgba(0,0,0,.5) 10%, #fff)", "to" is
    // rejected. The search then moves to the next comma, and "rgba(0,0,0,.5)" is returned whole
    // because its inner commas sit at depth 1.
    while (at != std::string::npos && at < s.size()) {
        size_t from = s.find_first_not_of(" \t\n(,", at);
        if (from == std::string::npos)
            break;
        size_t to = from;
        // `depth-- == 0` tests the depth before lowering it, so only a ")" that closes no inner
        // "(" ends the word.
        for (int depth = 0; to < s.size(); ++to) {
            if (s[to] == '(')
                ++depth;
            else if (s[to] == ')' && depth-- == 0)
                break;
            else if ((s[to] == ',' || s[to] == ' ') && depth == 0)
                break;
        }
        if (std::string word = asColor(s.substr(from, to - from)); !word.empty())
            return word;
        at = s.find(',', to);
    }
    // No stop reads as a colour, so nothing is painted.
    return "transparent";
}

} // namespace

// One font map for every page, apart from the other texts' own.
static PangoFonts& pageFonts() {
    // Created on first use and never freed, so fonts and contexts made from it stay valid for the
    // life of the process.
    static auto* fonts = new PangoFonts;
    return *fonts;
}

void WebDocumentContainer::beginDrawing(cairo_t* cr, const WebPictures* fetched) {
    // Drawing state lives only until endDrawing. draw_text, draw_background, drawFrame and
    // set_clip do nothing when it is unset.
    fetched_ = fetched;
    drawingOn_ = cr;
    clips_ = 0;
    // Every Pango call in this file is made while a PangoFonts::Hold on pageFonts is in scope.
    PangoFonts::Hold fonts(pageFonts());
    drawing_ = fonts.newContext();
    // Brings the new context in line with the target's transform and font options, so the layouts
    // draw_text creates match the surface.
    pango_cairo_update_context(cr, drawing_);
}

void WebDocumentContainer::endDrawing() {
    // Restores every clip that set_clip saved and del_clip did not undo, leaving the caller's
    // context as it was before drawing.
    for (; clips_ > 0 && drawingOn_; --clips_)
        cairo_restore(drawingOn_);
    drawingOn_ = nullptr;
    fetched_ = nullptr;
    PangoFonts::Hold fonts(pageFonts());
    if (drawing_)
        g_object_unref(drawing_);
    drawing_ = nullptr;
}

// The single styleRules_ object is shared with every WebStyleElement this container creates, and
// it is bounded by kMaxPageStyleRuleChecks.
WebDocumentContainer::WebDocumentContainer(std::string baseURL, int viewportWidth, int viewportHeight,
                                           std::map<std::string, Size> pictureSizes, const std::atomic<bool>* cancelled)
    : baseURL_(std::move(baseURL)), viewportWidth_(viewportWidth), viewportHeight_(viewportHeight),
      pictureSizes_(std::move(pictureSizes)), cancelled_(cancelled),
      styleRules_(std::make_shared<WebStyleRules>(rt::kMaxPageStyleRuleChecks)) {}

WebDocumentContainer::~WebDocumentContainer() = default;

void WebDocumentContainer::prepareLayout(int viewportWidth, int viewportHeight,
                                         std::map<std::string, Size> pictureSizes, const std::atomic<bool>* cancelled) {
    // Readies another layout on the same container. The base address, the style rules and the
    // lists already gathered are kept.
    viewportWidth_ = viewportWidth;
    viewportHeight_ = viewportHeight;
    pictureSizes_ = std::move(pictureSizes);
    cancelled_ = cancelled;
}

void WebDocumentContainer::checkCancelled() const {
    // The relaxed load is enough for a flag. The throw unwinds out of whichever engine call
    // invoked the callback.
    if (interruptible_ && cancelled_ && cancelled_->load(std::memory_order_relaxed))
        throw Cancelled{};
}

std::string WebDocumentContainer::resolve(const std::string& address) const {
    // Surrounding blanks and quotes are removed first. An empty address stays empty, and with no
    // base the address is returned as given.
    std::string a = trimmed(address);
    if (a.empty())
        return {};
    if (baseURL_.empty())
        return a;
    // An address that cannot be parsed or resolved gives empty. Callers treat that as no address:
    // load_image skips it, and set_base_url keeps the old base.
    try {
        return litehtml::resolve(litehtml::url(baseURL_), litehtml::url(a)).string();
    } catch (...) {
        return {};
    }
}

// Fonts and text.

litehtml::uint_ptr WebDocumentContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                     litehtml::font_style italic, unsigned int decoration,
                                                     litehtml::font_metrics* fm) {
    // The family list comes from familiesFor. Size is clamped to 1–400 px and weight to 100–1000
    // before being handed to Pango.
    checkCancelled();
    PangoFonts::Hold fonts(pageFonts());
    auto font = std::make_unique<Font>();
    font->description = pango_font_description_new();
    pango_font_description_set_family(font->description, familiesFor(faceName ? faceName : "").c_str());
    pango_font_description_set_absolute_size(font->description, std::clamp(size, 1, 400) * double(PANGO_SCALE));
    pango_font_description_set_weight(font->description, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(font->description,
                                     italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->decoration = decoration;
    // Each font owns a layout on the shared measuring context, which text_width reuses for every
    // run in this font.
    font->measuring = pango_layout_new(fonts.measuring());
    pango_layout_set_font_description(font->measuring, font->description);

    // Metrics are asked for Chinese text, so ascent and descent allow for CJK glyphs in the
    // fallback family.
    PangoFontMetrics* metrics =
        pango_context_get_metrics(fonts.measuring(), font->description, pango_language_from_string("zh-cn"));
    int ascent = pango_font_metrics_get_ascent(metrics);
    int descent = pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    // Pango units are converted to whole pixels. With a PANGO_SCALE of 1024, an ascent of 14848
    // becomes 14.5, which rounds to 15.
    font->metrics.ascent = static_cast<int>(std::lround(ascent / double(PANGO_SCALE)));
    font->metrics.descent = static_cast<int>(std::lround(descent / double(PANGO_SCALE)));
    font->metrics.height = font->metrics.ascent + font->metrics.descent;
    // The x-height is the ink height of "x". When that ink is empty, half the ascent is used
    // instead.
    pango_layout_set_text(font->measuring, "x", 1);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(font->measuring, &ink, nullptr);
    font->metrics.x_height = ink.height > 0 ? ink.height : font->metrics.ascent / 2;
    // Underlined or struck-through text asks the engine to draw spaces too, so the lines continue
    // across them.
    font->metrics.draw_spaces =
        (decoration & (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough)) != 0;
    if (fm)
        *fm = font->metrics;
    // The engine owns the handle from here, and delete_font takes it back.
    return reinterpret_cast<litehtml::uint_ptr>(font.release());
}

void WebDocumentContainer::delete_font(litehtml::uint_ptr hFont) {
    // Retaking ownership deletes the Font when the function returns. A zero handle is ignored.
    std::unique_ptr<Font> font(reinterpret_cast<Font*>(hFont));
    if (!font)
        return;
    PangoFonts::Hold fonts(pageFonts());
    g_object_unref(font->measuring);
    pango_font_description_free(font->description);
}

int WebDocumentContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    checkCancelled();
    auto* font = reinterpret_cast<Font*>(hFont);
    if (!font || !text || !*text)
        return 0;
    std::string_view s = boundedRun(text);
    // A run measured before is answered from this font's cache without calling Pango.
    if (auto it = font->widths.find(s); it != font->widths.end())
        return it->second;
    PangoFonts::Hold fonts(pageFonts());
    pango_layout_set_text(font->measuring, s.data(), static_cast<int>(s.size()));
    PangoRectangle logical;
    pango_layout_get_extents(font->measuring, nullptr, &logical);
    // Rounding up means a width is never under-reported. A run 10.2px wide counts as 11.
    int width = static_cast<int>(std::ceil(logical.width / double(PANGO_SCALE)));
    // Once 4096 words are cached, new runs are still measured each time but no longer stored.
    if (font->widths.size() < kMaxCachedWidthsPerFont)
        font->widths.emplace(std::string(s), width);
    return width;
}

void WebDocumentContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                                     litehtml::web_color color, const litehtml::position& pos) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    auto* font = reinterpret_cast<Font*>(hFont);
    // Text is drawn only between beginDrawing and endDrawing, since the layout needs that context.
    if (!cr || !font || !text || !*text || !drawing_)
        return;
    PangoFonts::Hold fonts(pageFonts());
    // A fresh layout on the drawing context, not the measuring one, so the output follows the
    // target's options.
    PangoLayout* layout = pango_layout_new(drawing_);
    pango_layout_set_font_description(layout, font->description);
    std::string_view run = boundedRun(text);
    pango_layout_set_text(layout, run.data(), static_cast<int>(run.size()));
    // The baseline is the box bottom less the descent from create_font. Then the layout's own
    // baseline places its top. With a bottom of 100, a descent of 4 and a layout baseline of 13,
    // the text starts at y = 83.
    double baseline = pos.bottom() - font->metrics.descent;
    double top = baseline - pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    setColor(cr, color);
    cairo_move_to(cr, pos.x, top);
    pango_cairo_show_layout(cr, layout);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    double width = logical.width / double(PANGO_SCALE);
    // Decoration lines are a sixteenth of the font height, at least 1px: a 20px font gets 1.25px
    // lines. They span the run's logical width.
    double thickness = std::max(1.0, font->metrics.height / 16.0);
    auto line = [&](double y) {
        cairo_rectangle(cr, pos.x, y, width, thickness);
        cairo_fill(cr);
    };
    // The underline sits one thickness below the baseline, the strike-through half an x-height
    // above it, and the overline at the ascent.
    if (font->decoration & litehtml::font_decoration_underline)
        line(baseline + thickness);
    if (font->decoration & litehtml::font_decoration_linethrough)
        line(baseline - font->metrics.x_height / 2.0);
    if (font->decoration & litehtml::font_decoration_overline)
        line(baseline - font->metrics.ascent);
}

int WebDocumentContainer::pt_to_px(int pt) const {
    // CSS points at 96 pixels per inch, so 12pt gives 16px.
    return static_cast<int>(std::lround(pt * 96.0 / 72.0));
}

int WebDocumentContainer::get_default_font_size() const {
    return kDefaultFontSize;
}

const litehtml::tchar_t* WebDocumentContainer::get_default_font_name() const {
    // familiesFor maps this name to Liberation Sans, with the CJK fallback after it.
    return "sans-serif";
}

void WebDocumentContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                                      const std::function<void(const litehtml::tchar_t*)>& on_space) {
    checkCancelled();
    // A null text splits as empty. Word runs longer than kLongestWord reach on_word in pieces.
    splitAtLineBreaks(text ? text : "", kLongestWord, on_word, on_space);
}

void WebDocumentContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    // ICU applies full Unicode case rules, so lengths can change: "ß" uppercases to "SS".
    // Capitalize raises only the first UTF-16 unit of the whole text, and a first character
    // outside the BMP is left as it is. Other transforms return before the text is touched.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    if (tt == litehtml::text_transform_uppercase)
        u.toUpper();
    else if (tt == litehtml::text_transform_lowercase)
        u.toLower();
    else if (tt == litehtml::text_transform_capitalize && u.length() > 0)
        u.replace(0, 1, icu::UnicodeString(u.char32At(0) < 0x10000 ? UChar(u_toupper(u.char32At(0))) : u.charAt(0)));
    else
        return;
    text.clear();
    u.toUTF8String(text);
}

// Boxes.

std::string WebDocumentContainer::markerText(litehtml::list_style_type type, int index) {
    // Indexes below 1 are numbered as 1.
    index = std::max(1, index);
    // Letters count as a numbering without a zero: a..z, then aa.
    auto letters = [&](std::u32string_view alphabet) {
        std::u32string out;
        // Letters count as a numbering without a zero, like spreadsheet columns. With 26 letters,
        // 26 gives "z." and 27 gives "aa.". The Greek alphabet has 24 letters, so its "αα." comes
        // at 25.
        for (int n = index; n > 0; n = (n - 1) / static_cast<int>(alphabet.size()))
            out.insert(out.begin(), alphabet[static_cast<size_t>(n - 1) % alphabet.size()]);
        std::string utf8;
        icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(out.data()), static_cast<int32_t>(out.size()))
            .toUTF8String(utf8);
        return utf8 + ".";
    };
    auto roman = [&](bool upper) {
        static constexpr std::pair<int, const char*> kNumerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string out;
        int n = index;
        // Numerals are taken greedily, largest first: 1994 gives "mcmxciv.", or "MCMXCIV." in
        // upper case.
        for (const auto& [value, numeral] : kNumerals)
            for (; n >= value; n -= value)
                out += numeral;
        if (upper)
            std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
        return out + ".";
    };
    switch (type) {
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
        return letters(U"abcdefghijklmnopqrstuvwxyz");
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin:
        return letters(U"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case litehtml::list_style_type_lower_greek:
        return letters(U"αβγδεζηθικλμνξοπρστυφχψω");
    case litehtml::list_style_type_lower_roman:
    case litehtml::list_style_type_upper_roman:
        // Roman numerals stop where their letters do.
        if (index < 4000)
            return roman(type == litehtml::list_style_type_upper_roman);
        // Roman indexes of 4000 and above fall through to plain decimal.
        break;
    case litehtml::list_style_type_decimal_leading_zero:
        // Only single digits get the zero, so 7 gives "07." and 12 gives "12.".
        return (index < 10 ? "0" : "") + std::to_string(index) + ".";
    default:
        break;
    }
    return std::to_string(index) + ".";
}

void WebDocumentContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr)
        return;
    const litehtml::position& p = marker.pos;
    setColor(cr, marker.color);
    // Starts a clean path, so nothing left from earlier drawing is filled or stroked with the
    // marker.
    cairo_new_path(cr);
    switch (marker.marker_type) {
    case litehtml::list_style_type_none:
        return;
    case litehtml::list_style_type_circle:
        // The radius is pulled in half a pixel so the 1px stroke stays inside the marker box.
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        return;
    case litehtml::list_style_type_square:
        cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        cairo_fill(cr);
        return;
    case litehtml::list_style_type_disc:
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
        cairo_fill(cr);
        return;
    default: {
        // Numbered and lettered markers, right-aligned before the item.
        auto* font = reinterpret_cast<Font*>(marker.font);
        if (!font)
            return;
        std::string number = markerText(marker.marker_type, marker.index);
        int width = text_width(number.c_str(), marker.font);
        // The text is right-aligned to the marker box's right edge. Its box then ends descent/2
        // below the bullet square, so draw_text puts the baseline at the square's bottom less
        // descent/2. With a square ending at 16 and a descent of 4, the baseline is at 14.
        litehtml::position at(p.x + p.width - width, p.y, width, p.height);
        // The marker's box is the bullet's square on the first line: the text sits on that line's baseline.
        at.y = p.y + p.height - font->metrics.height + font->metrics.descent / 2;
        at.height = font->metrics.height;
        draw_text(hdc, number.c_str(), marker.font, marker.color, at);
        return;
    }
    }
}

// The base argument is ignored, and addresses resolve against the container's current base.
std::string WebDocumentContainer::pictureAddress(const litehtml::tchar_t* src, const litehtml::tchar_t*) const {
    return resolve(src ? src : "");
}

void WebDocumentContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    checkCancelled();
    std::string url = pictureAddress(src, baseurl);
    // Addresses that resolve to nothing are dropped without a record.
    if (url.empty())
        return;
    // Unsupported schemes go to refused_ on every request, so the same address can appear there
    // more than once.
    if (!net::HttpTask::isSupportedUrl(url)) {
        refused_.push_back(url);
        return;
    }
    // pictureSet_ ensures each address enters pictures_ once, in the order first asked for.
    if (pictureSet_.insert(url).second)
        pictures_.push_back(url);
}

void WebDocumentContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                          litehtml::size& sz) {
    // Sizes come only from those given for this layout. Any other picture measures 0×0.
    auto it = pictureSizes_.find(pictureAddress(src, baseurl));
    if (it == pictureSizes_.end()) {
        sz.width = sz.height = 0;
        return;
    }
    sz.width = static_cast<int>(std::lround(it->second.width));
    sz.height = static_cast<int>(std::lround(it->second.height));
}

void WebDocumentContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr)
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    // Two clips in turn leave their intersection: the rounded border box and the background's clip
    // box.
    roundedRect(cr, bg.border_box, bg.border_radius);
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    if (bg.color.alpha > 0) {
        setColor(cr, bg.color);
        cairo_paint(cr);
    }
    // A picture is drawn only during drawing, once fetched_ is set.
    if (!bg.image.empty() && fetched_) {
        std::string url = resolve(bg.image);
        std::shared_ptr<Image> picture;
        if (auto it = fetched_->images.find(url); it != fetched_->images.end())
            picture = it->second;
        // A missing picture counts as failed only when fetched_ lists it among failures. Otherwise
        // nothing is drawn for it yet.
        bool failed = !picture && fetched_->failed.count(url) > 0;
        double w = bg.image_size.width, h = bg.image_size.height;
        if (picture && picture->surface() && w > 0 && h > 0) {
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture->surface());
            cairo_matrix_t m;
            // Maps page coordinates to image pixels: first shift by the position, then scale
            // pixels per drawn unit. A 200px-wide image drawn 100 wide maps a point 10 units past
            // position_x to pixel 20.
            cairo_matrix_init_scale(&m, picture->pixelWidth() / w, picture->pixelHeight() / h);
            cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
            bool repeatX =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            bool repeatY =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            // Repeating in either direction sets REPEAT on the pattern. The rectangle below limits
            // any axis that does not repeat to a single tile.
            cairo_pattern_set_extend(pattern, repeatX || repeatY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
            cairo_set_source(cr, pattern);
            cairo_new_path(cr);
            // A repeating axis covers the whole clip box, and an axis that does not repeat covers
            // one image. With repeat-x, x runs across the clip box while y spans position_y to
            // position_y + h.
            double x0 = repeatX ? bg.clip_box.x : bg.position_x, y0 = repeatY ? bg.clip_box.y : bg.position_y;
            double x1 = repeatX ? bg.clip_box.right() : bg.position_x + w;
            double y1 = repeatY ? bg.clip_box.bottom() : bg.position_y + h;
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
        } else if (failed && w >= 4 && h >= 4) {
            // A picture that could not be had: a quiet frame where it would be, as browsers draw it.
            cairo_new_path(cr);
            // The half-pixel inset puts the 1px stroke on whole pixels. Boxes under 4×4 get no
            // frame.
            cairo_rectangle(cr, bg.position_x + 0.5, bg.position_y + 0.5, w - 1, h - 1);
            cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (auto alt = altTexts_.find(url); alt != altTexts_.end())
                drawAltText(cr, alt->second, litehtml::position(bg.position_x, bg.position_y, int(w), int(h)));
        }
    }
    // Undoes both clips and the source set above.
    cairo_restore(cr);
}

void WebDocumentContainer::drawAltText(cairo_t* cr, const std::string& alt, const litehtml::position& box) {
    // Boxes under 12×10 are too small for a readable label and get none.
    if (!drawing_ || alt.empty() || box.width < 12 || box.height < 10)
        return;
    PangoFonts::Hold fonts(pageFonts());
    PangoLayout* layout = pango_layout_new(drawing_);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, familiesFor("sans-serif").c_str());
    pango_font_description_set_absolute_size(description, 12 * double(PANGO_SCALE));
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, alt.data(), static_cast<int>(alt.size()));
    // A 12px sans label wraps within the box less 4px on each side.
    pango_layout_set_width(layout, (box.width - 8) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    cairo_save(cr);
    cairo_new_path(cr);
    // The label is clipped inside the frame's 1px edge, so long alt text never spills out of the
    // picture's box.
    cairo_rectangle(cr, box.x + 1, box.y + 1, box.width - 2, box.height - 2);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_move_to(cr, box.x + 4, box.y + 3);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void WebDocumentContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                        const litehtml::position& p, bool) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr)
        return;
    auto visible = [](const litehtml::border& b) {
        return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden &&
               b.color.alpha > 0;
    };
    const auto &l = borders.left, &t = borders.top, &r = borders.right, &b = borders.bottom;
    const auto& rad = borders.radius;
    // Only horizontal radii decide roundness, as in roundedRect.
    bool rounded = rad.top_left_x || rad.top_right_x || rad.bottom_left_x || rad.bottom_right_x;
    cairo_save(cr);
    // One stroked path is used only when there is a radius and all four sides are visible with
    // equal width. It takes the top side's colour and style for the whole border.
    if (rounded && visible(t) && l.width == t.width && r.width == t.width && b.width == t.width && visible(l) &&
        visible(r) && visible(b)) {
        // One even border round the box, corners and all.
        litehtml::position inner(p.x + t.width / 2, p.y + t.width / 2, p.width - t.width, p.height - t.width);
        // The path follows the border's centre line, inset half a width, so a stroke of that width
        // covers exactly the border area.
        cairo_new_path(cr);
        roundedRect(cr, inner, rad);
        setColor(cr, t.color);
        cairo_set_line_width(cr, t.width);
        setBorderDashes(cr, t);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    // Each side as its own trapezoid, meeting the next at the corner's diagonal.
    auto side = [&](const litehtml::border& edge, double x0, double y0, double x1, double y1, double x2, double y2,
                    double x3, double y3) {
        // Each corner is cut on the diagonal between the two sides' inner corners. For the top
        // side, the inner edge runs from x + left width to X − right width.
        if (!visible(edge))
            return;
        cairo_new_path(cr);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_line_to(cr, x3, y3);
        cairo_close_path(cr);
        setColor(cr, edge.color);
        cairo_fill(cr);
    };
    // A dashed or dotted side: its dashes along the side's middle line.
    auto patterned = [&](const litehtml::border& edge, double x0, double y0, double x1, double y1) {
        // Solid and other styles return false here, and the side is filled as a trapezoid instead.
        if (!visible(edge) || !setBorderDashes(cr, edge))
            return false;
        cairo_new_path(cr);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        setColor(cr, edge.color);
        cairo_set_line_width(cr, edge.width);
        cairo_stroke(cr);
        return true;
    };
    // Top and bottom are drawn before left and right, so a patterned vertical side is laid over
    // the corners those two already drew.
    double x = p.x, y = p.y, X = p.right(), Y = p.bottom();
    if (!patterned(t, x, y + t.width / 2.0, X, y + t.width / 2.0))
        side(t, x, y, X, y, X - r.width, y + t.width, x + l.width, y + t.width);
    if (!patterned(b, x, Y - b.width / 2.0, X, Y - b.width / 2.0))
        side(b, x, Y, X, Y, X - r.width, Y - b.width, x + l.width, Y - b.width);
    if (!patterned(l, x + l.width / 2.0, y, x + l.width / 2.0, Y))
        side(l, x, y, x + l.width, y + t.width, x + l.width, Y - b.width, x, Y);
    if (!patterned(r, X - r.width / 2.0, y, X - r.width / 2.0, Y))
        side(r, X, y, X - r.width, y + t.width, X - r.width, Y - b.width, X, Y);
    // Also undoes any dash pattern and line cap set for patterned sides.
    cairo_restore(cr);
}

// A box whose overflow is hidden: what its children draw stays within it, and within its rounded corners.
void WebDocumentContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool,
                                    bool) {
    // The clip goes on the context set in beginDrawing. Outside drawing, the call is ignored.
    if (!drawingOn_)
        return;
    cairo_save(drawingOn_);
    // Each clip costs one saved state, counted so del_clip and endDrawing can undo exactly these.
    ++clips_;
    cairo_new_path(drawingOn_);
    roundedRect(drawingOn_, pos, radius);
    cairo_clip(drawingOn_);
    cairo_new_path(drawingOn_);
}

void WebDocumentContainer::del_clip() {
    // A del_clip with no clip of this container open is ignored, so it never restores state saved
    // by other code.
    if (!drawingOn_ || clips_ == 0)
        return;
    --clips_;
    cairo_restore(drawingOn_);
}

litehtml::tstring WebDocumentContainer::resolve_color(const litehtml::tstring& color) const {
    return readableColor(color);
}

// The page.

void WebDocumentContainer::set_caption(const litehtml::tchar_t* caption) {
    caption_ = caption ? caption : "";
}

// The new base resolves against the current one. An empty or unreadable address leaves the base as
// it was.
void WebDocumentContainer::set_base_url(const litehtml::tchar_t* base_url) {
    // A <base> inside the page moves where its relative addresses point.
    if (std::string resolved = resolve(base_url ? base_url : ""); !resolved.empty())
        baseURL_ = resolved;
}

void WebDocumentContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {
    // Linked style sheets are not fetched: a page is drawn with the styles it carries.
}

void WebDocumentContainer::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) {}

void WebDocumentContainer::set_cursor(const litehtml::tchar_t*) {}

// Imports are emptied, so @import adds no rules.
void WebDocumentContainer::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) {
    text.clear();
}

void WebDocumentContainer::get_client_rect(litehtml::position& client) const {
    // The client area is the viewport, starting at the origin.
    client = litehtml::position(0, 0, viewportWidth_, viewportHeight_);
}

std::shared_ptr<litehtml::element>
WebDocumentContainer::create_element(const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
                                     const std::shared_ptr<litehtml::document>& doc) {
    checkCancelled();
    std::string tag = tag_name ? tag_name : "";
    // A picture's alt text is kept, and the element itself still comes from the generic path
    // below.
    if (tag == "img")
        keepAltText(attributes);
    // Every style element gets the same rules object made in the constructor.
    if (tag == "style")
        return std::make_shared<WebStyleElement>(doc, styleRules_);
    // Only frame-like tags continue past here.
    if (tag != "iframe" && tag != "frame" && tag != "embed" && tag != "object")
        return WebElement<litehtml::html_tag>::make(tag, doc);
    // An object names its content in "data", and the others name it in "src".
    auto src = attributes.find(tag == "object" ? "data" : "src");
    std::string url = src == attributes.end() ? std::string() : resolve(src->second);
    // An unsupported address is recorded as refused and then treated as absent.
    if (!url.empty() && !net::HttpTask::isSupportedUrl(url)) {
        refused_.push_back(url);
        url.clear();
    }
    // An embed's or object's address is only recorded as refused when unsupported, never loaded as
    // a frame.
    if (tag == "embed" || tag == "object")
        return WebElement<litehtml::html_tag>::make(tag, doc); // plug-ins never run; what the page puts inside shows
    // frames_ lists each frame address once, in order of first appearance.
    if (!url.empty() && std::find(frames_.begin(), frames_.end(), url) == frames_.end())
        frames_.push_back(url);
    // The drawing callback captures this, so the container must outlive drawing of the element. A
    // frame without an address draws nothing, since drawFrame returns on an empty url.
    auto element = std::make_shared<WebFrameElement>(
        doc, [this, url](litehtml::uint_ptr hdc, const litehtml::position& box) { drawFrame(hdc, url, box); });
    if (!url.empty())
        frameElements_.emplace_back(url, element);
    return element;
}

// What a picture shows in its frame when it cannot be had; only as much as a frame can hold is kept.
void WebDocumentContainer::keepAltText(const litehtml::string_map& attributes) {
    // Both attributes must be present, and the alt text must contain something other than blanks.
    constexpr int32_t kLongestAltText = 256;
    auto src = attributes.find("src"), alt = attributes.find("alt");
    if (src == attributes.end() || alt == attributes.end())
        return;
    std::string url = resolve(src->second);
    std::string text = alt->second;
    if (url.empty() || text.find_first_not_of(" \t\n\r\f") == std::string::npos)
        return;
    // Long alt text is cut to 256 bytes at a character start, the same way boundedRun cuts text.
    if (text.size() > size_t(kLongestAltText)) {
        int32_t cut = kLongestAltText;
        U8_SET_CP_START(reinterpret_cast<const uint8_t*>(text.data()), 0, cut);
        text.resize(static_cast<size_t>(cut));
    }
    altTexts_.emplace(std::move(url), std::move(text));
}

std::map<std::string, Size> WebDocumentContainer::frameSizes() const {
    std::map<std::string, Size> sizes;
    // Frames whose elements are already gone are skipped.
    for (const auto& [url, weak] : frameElements_)
        if (auto el = weak.lock()) {
            litehtml::position box = el->get_placement();
            // When two frames share an address, the first one's size is kept.
            sizes.emplace(url, Size{double(box.width), double(box.height)});
        }
    return sizes;
}

void WebDocumentContainer::drawFrame(litehtml::uint_ptr hdc, const std::string& url, const litehtml::position& box) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    // Needs fetched_ and a non-null fetched page for the address. Otherwise the frame's box stays
    // empty.
    if (!cr || !fetched_ || url.empty())
        return;
    auto it = fetched_->frames.find(url);
    if (it == fetched_->frames.end() || !it->second)
        return;
    // The frame's own page, clipped to its box; what it fetched itself is not loaded.
    static const WebPictures nothing;
    // The nested page draws with an empty picture set, so none of its own pictures or frames
    // appear.
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    cairo_translate(cr, box.x, box.y);
    // After the clip and the move, the clip extents give the visible part of the box in the
    // frame's own coordinates. A box at (50,100), 300×150 and fully visible, gives Rect{0, 0, 300,
    // 150}. If the top 40px are clipped away, y0 becomes 40.
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    it->second->draw(cr, Rect{x0, y0, x1 - x0, y1 - y0}, nothing);
    cairo_restore(cr);
}

void WebDocumentContainer::get_media_features(litehtml::media_features& media) const {
    // Width and device width are both the viewport, with 8 bits per colour channel and 96 dpi.
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = viewportWidth_;
    media.height = media.device_height = viewportHeight_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void WebDocumentContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    // Matches the Chinese text that create_font measures its metrics for.
    language = "zh";
    culture = "zh-CN";
}

} // namespace web
