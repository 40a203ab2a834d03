/*
 * Turns an HTML page into a litehtml document laid out at a fixed width, and answers questions
 * about it: size, title, readable text, links and drawing. make() bounds the markup's nesting and
 * length, parses it with one shared context whose master stylesheet loads once, renders it, and
 * then stores a down-scale for layouts wider than the width, the text, the title and whether
 * pictures lack sizes. The accessors read that stored state or ask the container. linkAt and draw
 * divide by the scale to go from view coordinates to layout coordinates, and draw marks far-off
 * blocks as skipped only while the engine draws.
 */
#include "platform/ui/WebDocument.h"

#include "platform/ui/WebDocumentContainer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ui {

namespace {

// The styles every page starts from, as a browser's own: blocks, headings, lists, tables, links.
constexpr const char* kPageStyles = R"css(
html { display: block; }
head, script, style, title, meta, link, template, noscript, param, base, datalist, dialog, applet
{ display: none; }
iframe, frame { display: inline-block; border: 2px inset #d0d0d0; }
body { display: block; margin: 8px; line-height: 1.4; color: #222; }
address, article, aside, blockquote, center, dd, details, dir, div, dl, dt, fieldset, figcaption, figure,
footer, form, h1, h2, h3, h4, h5, h6, header, hgroup, hr, main, menu, nav, ol, p, pre, section, summary, ul
{ display: block; }
p, dl, blockquote, figure, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
code, kbd, samp, tt, pre { font-family: monospace; }
pre { white-space: pre; }
center { text-align: center; }
a { color: #0645ad; text-decoration: underline; }
a:visited { color: #0645ad; }
hr { border-style: inset; border-width: 1px; border-color: #c0c0c0; margin-top: 0.5em; margin-bottom: 0.5em; }
ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
dd { margin-left: 40px; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
input, select, textarea, button { display: inline-block; border: 1px solid #999; padding: 2px 4px; }
br { display: block; }
)css";

// Deeper than this, start tags are dropped before parsing (their text stays): the parser checks the open
// elements for every tag, so unbounded nesting would make a page's parse quadratic.
constexpr int kMaxNesting = 256;

// Names that take no end tag, so boundedNesting never counts them as open; a linear scan with
// exact lowercase matches.
bool isVoidOrSelfClosing(const std::string& name) {
    static const char* names[] = {"area", "base", "br",    "col",    "embed", "hr",  "img",   "input",
                                  "link", "meta", "param", "source", "track", "wbr", "frame", "keygen"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// Elements the parser closes by itself when the next of their kind comes: they never nest deep.
bool closesItself(const std::string& name) {
    static const char* names[] = {"p",     "li",    "dt",       "dd", "tr", "td", "th",   "option", "optgroup", "thead",
                                  "tbody", "tfoot", "colgroup", "rb", "rt", "rp", "html", "head",   "body"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// The page with start tags beyond kMaxNesting open elements left out. One pass; raw text (scripts, styles)
// and comments are copied as they are.
std::string boundedNesting(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    int depth = 0;
    size_t i = 0;
    const size_t n = html.size();
    // Lowercases the byte at k; going through unsigned char keeps bytes above 127 from reaching
    // tolower as negative values.
    auto lowerAt = [&](size_t k) { return static_cast<char>(std::tolower(static_cast<unsigned char>(html[k]))); };
    while (i < n) {
        size_t lt = html.find('<', i);
        // With no further '<', or a '<' as the last byte, the rest is copied as it is; this also
        // keeps html[i + 1] below in range.
        if (lt == std::string::npos || lt + 1 >= n) {
            out.append(html, i, std::string::npos);
            break;
        }
        out.append(html, i, lt - i);
        i = lt;
        // A comment is copied up to its "-->", or to the end of the input when unclosed, so tags
        // inside it never change the depth.
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            end = end == std::string::npos ? n : end + 3;
            out.append(html, i, end - i);
            i = end;
            continue;
        }
        bool closing = html[i + 1] == '/';
        size_t k = i + (closing ? 2 : 1);
        // A '<' not followed by a letter, as in "a < b" or "</ ", is plain text: only that byte is
        // copied.
        if (k >= n || !std::isalpha(static_cast<unsigned char>(html[k]))) {
            out.push_back('<');
            ++i;
            continue;
        }
        std::string name;
        // At most 16 characters of the name are read, lowercased, so a longer name is compared by
        // its first 16 only.
        while (k < n && (std::isalnum(static_cast<unsigned char>(html[k])) || html[k] == '-') && name.size() < 16)
            name.push_back(lowerAt(k++));
        size_t gt = html.find('>', k);
        // A tag with no '>' runs to the end of the input.
        size_t end = gt == std::string::npos ? n : gt + 1;
        bool selfClosing = gt != std::string::npos && gt > i && html[gt - 1] == '/';
        // End tags are always kept; only one that could have nested lowers the depth, and never
        // below 0, so stray end tags at the top cannot make room for deeper nesting later.
        if (closing) {
            if (!closesItself(name) && !isVoidOrSelfClosing(name))
                depth = std::max(0, depth - 1);
            out.append(html, i, end - i);
            i = end;
            continue;
        }
        bool nests = !closesItself(name) && !isVoidOrSelfClosing(name) && !selfClosing;
        // For example, with 256 elements open a further "<div>" is dropped, while "<br>", "<p>" or
        // "<img/>" still pass because they do not nest.
        if (nests && depth >= kMaxNesting) {
            i = end; // left out; what it holds stays in its parent
            continue;
        }
        out.append(html, i, end - i);
        i = end;
        // The raw-text element itself is not counted, since the loop continues before the depth is
        // raised.
        if (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp" ||
            name == "noscript") {
            // Raw text up to its own end tag: nothing in it is a tag.
            std::string close = "</" + name;
            size_t stop = i;
            for (;;) {
                // Looks for "</" followed by the element's name in any case, so "</SCRIPT" ends a
                // "script"; the size check keeps lowerAt within the input.
                stop = html.find("</", stop);
                if (stop == std::string::npos || stop + close.size() > n) {
                    stop = n;
                    break;
                }
                bool same = true;
                for (size_t c = 2; c < close.size() && same; ++c)
                    same = lowerAt(stop + c) == close[c];
                if (same)
                    break;
                // Not this element's end tag: the search goes on past this "</".
                stop += 2;
            }
            out.append(html, i, stop - i);
            i = stop;
            continue;
        }
        if (nests)
            ++depth;
    }
    return out;
}

std::once_flag stylesLoaded;
// One context serves every page; call_once loads the master stylesheet exactly once even when
// pages are made on several threads at the same moment.
litehtml::context& pageContext() {
    static litehtml::context context;
    std::call_once(stylesLoaded, [] { context.load_master_stylesheet(kPageStyles); });
    return context;
}

// Every display that is not inline-like or a table cell counts as a block here, so table rows and
// list items also start a new line of text.
bool isBlock(litehtml::style_display d) {
    return d != litehtml::display_inline && d != litehtml::display_inline_block && d != litehtml::display_inline_text &&
           d != litehtml::display_inline_table && d != litehtml::display_table_cell;
}

// The page's readable text, without recursion: a hostile page may nest as deep as the parser lets it.
std::string readableText(const litehtml::element::ptr& root) {
    std::string out;
    bool pendingSpace = false, pendingBreak = false;
    // Runs of whitespace and UTF-8 no-break spaces (0xC2 0xA0) become one pending separator, which
    // is written only before the next visible byte and never at the start; a pending break wins
    // over a space, so "a \n b" gives "a b".
    auto emit = [&](const std::string& chunk) {
        for (size_t i = 0; i < chunk.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(chunk[i]);
            bool nbsp = c == 0xC2 && i + 1 < chunk.size() && static_cast<unsigned char>(chunk[i + 1]) == 0xA0;
            if (std::isspace(c) || nbsp) {
                pendingSpace = true;
                i += nbsp ? 1 : 0;
                continue;
            }
            if (!out.empty()) {
                if (pendingBreak)
                    out.push_back('\n');
                else if (pendingSpace)
                    out.push_back(' ');
            }
            pendingBreak = pendingSpace = false;
            out.push_back(static_cast<char>(c));
        }
    };
    // An element and the index of its next child to visit; next == 0 marks the first visit.
    struct Step {
        litehtml::element::ptr element;
        size_t next = 0;
    };
    std::vector<Step> stack;
    stack.push_back({root});
    while (!stack.empty()) {
        // top and el refer into the stack and are not used after push_back, which may reallocate
        // it.
        Step& top = stack.back();
        const auto& el = top.element;
        // On the first visit a hidden element is dropped with all it holds, a block asks for a
        // line break before its text, and a table cell asks for a space so cells in a row do not
        // run together.
        if (top.next == 0) {
            if (el->get_display() == litehtml::display_none) {
                stack.pop_back();
                continue;
            }
            if (isBlock(el->get_display()))
                pendingBreak = true;
            else if (el->get_display() == litehtml::display_table_cell)
                pendingSpace = true;
            // Only leaves carry text.
            if (el->get_children_count() == 0) {
                litehtml::tstring t;
                el->get_text(t);
                emit(t);
            }
        }
        if (top.next < el->get_children_count()) {
            auto child = el->get_child(static_cast<int>(top.next++));
            stack.push_back({child});
            continue;
        }
        // After the last child a block asks for another break, so the text after it starts on its
        // own line.
        if (isBlock(el->get_display()))
            pendingBreak = true;
        else if (el->get_display() == litehtml::display_table_cell)
            pendingSpace = true;
        stack.pop_back();
    }
    return out;
}

// Marks the block boxes that lie wholly outside `area` as skipped, so drawing does not walk down into them:
// the engine visits every box of the page on each draw otherwise. Returns the boxes marked, to unmark after.
std::vector<litehtml::element::ptr> cullOutside(const litehtml::element::ptr& root, const litehtml::position& area) {
    std::vector<litehtml::element::ptr> culled;
    // Boxes whose children are still to be checked; only a box that crosses the area is walked
    // into.
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        size_t count = el->get_children_count();
        for (size_t i = 0; i < count; ++i) {
            auto child = el->get_child(static_cast<int>(i));
            // Boxes skipped already are left alone and not returned, so unmarking after the draw
            // leaves them skipped.
            if (!child || child->skip())
                continue;
            auto display = child->get_display();
            bool block = display == litehtml::display_block || display == litehtml::display_list_item ||
                         display == litehtml::display_table;
            // Inline, positioned and floated boxes may draw outside their parent's box, so they
            // are neither culled nor walked into.
            if (!block || child->is_positioned() || child->get_float() != litehtml::float_none)
                continue;
            litehtml::position box = child->get_placement();
            // Only the vertical extent decides: with an area from 800 to 1400, a box from 0 to 500
            // is culled and one from 700 to 900 is walked into.
            if (box.bottom() < area.top() || box.top() > area.bottom()) {
                child->skip(true);
                culled.push_back(std::move(child));
            } else {
                open.push_back(std::move(child));
            }
        }
    }
    return culled;
}

// Collapses each whitespace run to one space and drops leading and trailing whitespace: "  A \n B
// " gives "A B".
std::string collapsed(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space)
            out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

} // namespace

// The state of one page; everything but the container and document is filled in once by make.
struct WebDocument::Impl {
    std::unique_ptr<WebDocumentContainer> container;
    litehtml::document::ptr document;
    double layoutWidth = 0;
    double scale = 1;
    std::string title;
    std::string text;
    bool needsPictureSizes = false;
    bool cut = false;
    std::map<std::string, Size> frameSizes;
    // Held so the raw flag pointer handed to the container lives as long as the page.
    std::shared_ptr<const std::atomic<bool>> cancelled;

    ~Impl() {
        // The document's fonts go back to the container, so it goes first.
        document.reset();
    }
};

WebDocument::WebDocument() : impl_(std::make_unique<Impl>()) {}

WebDocument::~WebDocument() = default;

std::shared_ptr<WebDocument> WebDocument::make(const std::string& utf8, const Options& options) {
    std::shared_ptr<WebDocument> page(new WebDocument());
    Impl& d = *page->impl_;
    // Floored and at least one pixel: a width of 0.5 lays out at 1.
    int width = std::max(1, static_cast<int>(std::floor(options.width)));
    int height = std::max(1, static_cast<int>(std::floor(options.height)));
    d.cancelled = options.cancelled;
    d.container = std::make_unique<WebDocumentContainer>(options.baseURL, width, height, options.pictureSizes,
                                                         options.cancelled.get());
    try {
        // Nesting is bounded first, so the size cap measures the markup that will be parsed.
        std::string bounded = boundedNesting(utf8);
        if (bounded.size() > kMaxLaidOutBytes) {
            // Cut before a tag where one is near, else between two characters.
            size_t at = bounded.rfind('<', kMaxLaidOutBytes);
            // The cut goes at the last '<' at or before the cap when it is no more than 4096 bytes
            // back; otherwise it goes at the cap, moved back over UTF-8 continuation bytes
            // (10xxxxxx) so a multi-byte character is never split.
            if (at == std::string::npos || kMaxLaidOutBytes - at > 4096) {
                at = kMaxLaidOutBytes;
                while (at > 0 && (static_cast<unsigned char>(bounded[at]) & 0xC0) == 0x80)
                    --at;
            }
            bounded.resize(at);
            d.cut = true;
        }
        d.document = litehtml::document::createFromUTF8(bounded.c_str(), d.container.get(), &pageContext());
        // A cancellation seen after parsing gives no page.
        if (!d.document || (d.cancelled && d.cancelled->load()))
            return nullptr;
        // Only the render runs with the container interruptible; a Cancelled thrown out of it is
        // caught below and gives no page.
        d.container->setInterruptible(true);
        d.document->render(width);
        d.container->setInterruptible(false);
        d.layoutWidth = width;
        int laidOut = d.document->width();
        // Layouts wider than the width are scaled down, never below a quarter: width 320 with 800
        // laid out gives 0.4, with 2000 laid out 0.25.
        if (laidOut > width)
            d.scale = std::max(0.25, double(width) / laidOut);
        d.frameSizes = d.container->frameSizes();
        d.title = collapsed(d.container->caption());
        d.text = readableText(d.document->root());
        // True as soon as one img with a src that resolves lacks a width or height attribute; imgs
        // without a usable src are ignored.
        for (const auto& img : d.document->root()->select_all("img")) {
            const char* src = img->get_attr("src");
            if (!src || !*src || d.container->resolve(src).empty())
                continue;
            if (!img->get_attr("width") || !img->get_attr("height")) {
                d.needsPictureSizes = true;
                break;
            }
        }
    } catch (const WebDocumentContainer::Cancelled&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return page;
}

double WebDocument::layoutWidth() const {
    return impl_->layoutWidth;
}

double WebDocument::scale() const {
    return impl_->scale;
}

Size WebDocument::contentSize() const {
    if (!impl_->document)
        return {0, 0};
    // The scaled width is capped at the layout width: 2000 laid out at the 0.25 floor is 500,
    // shown as 320.
    return {std::min(double(impl_->document->width()) * impl_->scale, impl_->layoutWidth),
            impl_->document->height() * impl_->scale};
}

const std::string& WebDocument::title() const {
    return impl_->title;
}

const std::string& WebDocument::text() const {
    return impl_->text;
}

const std::vector<std::string>& WebDocument::pictureURLs() const {
    return impl_->container->pictures();
}

const std::vector<std::string>& WebDocument::frameURLs() const {
    return impl_->container->frames();
}

Size WebDocument::frameSize(const std::string& url) const {
    auto it = impl_->frameSizes.find(url);
    // An unknown frame gets 300 by 150.
    return it == impl_->frameSizes.end() ? Size{300, 150} : it->second;
}

const std::vector<std::string>& WebDocument::refusedURLs() const {
    return impl_->container->refused();
}

bool WebDocument::isCut() const {
    return impl_->cut;
}

bool WebDocument::needsPictureSizes() const {
    return impl_->needsPictureSizes;
}

std::string WebDocument::linkAt(Point point) const {
    if (!impl_->document)
        return {};
    // View coordinates go back to layout coordinates: at scale 0.5 the point (100, 40) looks at
    // (200, 80).
    int x = static_cast<int>(std::floor(point.x / impl_->scale));
    int y = static_cast<int>(std::floor(point.y / impl_->scale));
    auto root = impl_->document->root();
    if (!root)
        return {};
    // Walks up from the deepest element under the point; the first "a" decides, so one without
    // href gives an empty string even inside another link.
    for (auto el = root->get_element_by_point(x, y, x, y); el; el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && std::string_view(tag) == "a") {
            const char* href = el->get_attr("href");
            return href ? impl_->container->resolve(href) : std::string();
        }
    }
    return {};
}

void WebDocument::draw(cairo_t* cr, const Rect& visible, const WebPictures& fetched) {
    if (!impl_->document)
        return;
    double s = impl_->scale;
    cairo_save(cr);
    // Scaling the context lets the engine draw in layout units.
    cairo_scale(cr, s, s);
    impl_->container->beginDrawing(cr, &fetched);
    // The visible rectangle in layout units, rounded outward and one unit larger, so partly
    // visible rows of pixels are not left out.
    litehtml::position clip(
        static_cast<int>(std::floor(visible.x() / s)), static_cast<int>(std::floor(visible.y() / s)),
        static_cast<int>(std::ceil(visible.width() / s)) + 1, static_cast<int>(std::ceil(visible.height() / s)) + 1);
    // Boxes a little outside the visible part still draw, for what overflows its box (shadows, margins).
    litehtml::position near(clip.x, clip.y - 200, clip.width, clip.height + 400);
    auto culled = cullOutside(impl_->document->root(), near);
    impl_->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    // Unmarked after drawing so the next draw, which may show another part, sees the whole tree.
    for (auto& el : culled)
        el->skip(false);
    impl_->container->endDrawing();
    cairo_restore(cr);
}

} // namespace ui
