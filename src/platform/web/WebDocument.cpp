#include "platform/web/WebDocument.h"

#include "platform/rt/Log.h"
#include "platform/web/WebBoxBudget.h"
#include "platform/web/WebDocumentContainer.h"
#include "platform/web/WebJoinedWord.h"

#include <cairo.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace web {

using namespace ui;

namespace {

// The styles every page starts from, as a browser's own: blocks, headings, lists, tables, links. Where the
// engine's own default sheet (litehtml 0.6, include/master.css) has a rule its layout depends on, that rule is
// kept as it wrote it: table row groups are all row groups (0.6 lays out no header or footer group), a
// `table[border]` borders its cells, and hidden form parts are not drawn.
constexpr const char* kPageStyles = R"css(
html { display: block; }
head, script, style, title, meta, link, template, noscript, param, base, datalist, dialog, applet, area, map
{ display: none; }
[hidden], option, optgroup, input[type="hidden"] { display: none; }
iframe, frame { display: inline-block; border: 2px inset #d0d0d0; }
body { display: block; margin: 8px; line-height: 1.4; color: #222; }
address, article, aside, blockquote, center, dd, details, dir, div, dl, dt, fieldset, figcaption, figure,
footer, form, h1, h2, h3, h4, h5, h6, header, hgroup, hr, main, menu, nav, ol, p, pre, section, summary, ul
{ display: block; }
p, dl, blockquote, figure, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
form { margin-top: 0; }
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
code, kbd, samp, tt, pre, xmp, plaintext, listing { font-family: monospace; }
pre, xmp, plaintext, listing { display: block; white-space: pre; margin-top: 1em; margin-bottom: 1em; }
nobr { white-space: nowrap; }
center { text-align: center; }
a { color: #0645ad; text-decoration: underline; }
a:visited { color: #0645ad; }
hr { border-style: inset; border-width: 1px; border-color: #c0c0c0; margin: 0.5em auto; }
br { display: block; }
br[clear="all"] { clear: both; }
br[clear="left"] { clear: left; }
br[clear="right"] { clear: right; }
img { display: inline-block; }
img[align="right"] { float: right; }
img[align="left"] { float: left; }
ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
dd { margin-left: 40px; }
table { display: table; border-collapse: separate; border-spacing: 2px;
  border-top-color: gray; border-left-color: gray; border-bottom-color: black; border-right-color: black; }
thead, tbody, tfoot { display: table-row-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; border-color: inherit; }
td, th { display: table-cell; vertical-align: inherit; border-width: 1px; padding: 1px; }
th { text-align: center; }
td[nowrap], th[nowrap] { white-space: nowrap; }
table[border] { border-style: solid; }
table[border|=0] { border-style: none; }
table[border] td, table[border] th { border-style: solid;
  border-top-color: black; border-left-color: black; border-bottom-color: gray; border-right-color: gray; }
table[border|=0] td, table[border|=0] th { border-style: none; }
caption { display: table-caption; text-align: center; }
input, select, textarea, button { display: inline-block; border: 1px solid #999; padding: 2px 4px; margin: 0;
  line-height: normal; text-indent: 0; text-transform: none; }
)css";

// The tables and the pass below mirror how the parser bundled with litehtml 0.6 (its copy of gumbo, written to
// the HTML standard's tree construction) opens, closes and reopens elements, as far as bounding its tree needs.
// Each names the step of the HTML standard it follows; when the engine is upgraded, check them against its parser.

// Deeper than this, start tags are dropped before parsing (their text stays): the parser checks the open
// elements for every tag, so unbounded nesting would make a page's parse quadratic.
constexpr size_t kMaxNesting = rt::kMaxPageNestingElements;
// Formatting elements the parser keeps open for reopening (the list of active formatting elements, which only
// the "Noah's Ark" clause bounds, at three alike): beyond this many, more are dropped, since the parser reopens
// all of them after every block that closes them.
constexpr size_t kMaxOpenFormatting = rt::kMaxPageOpenFormattingElements;
// Tables open at once: the engine lays out a table's cells again for each table around it, so nested tables
// cost time exponential in their depth. Deeper tables lose their table, row and cell tags; their text stays.
constexpr size_t kMaxOpenTables = rt::kMaxPageOpenTables;

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The void elements (the standard's "Elements" section), and those the in-body insertion mode closes at once
// (frame and the obsolete ones; "image" is read as img).
bool isVoid(std::string_view name) {
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                          "track", "wbr", "frame", "keygen", "basefont", "bgsound", "image"});
}

// The in-body insertion mode's start tags that "push onto the list of active formatting elements".
bool isFormatting(std::string_view name) {
    return isOneOf(name,
                   {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// Start tags whose steps do not "reconstruct the active formatting elements": in the in-body insertion mode,
// those of the head, the blocks and the list items; the table parts (the "in table" modes); ruby.
bool keepsFormattingClosed(std::string_view name) {
    return isOneOf(name,
                   {"html",     "head",     "body",       "base",     "basefont",  "bgsound",  "link",    "meta",
                    "noframes", "script",   "style",      "template", "title",     "frameset", "frame",   "address",
                    "article",  "aside",    "blockquote", "center",   "details",   "dialog",   "dir",     "div",
                    "dl",       "fieldset", "figcaption", "figure",   "footer",    "header",   "hgroup",  "main",
                    "menu",     "nav",      "ol",         "p",        "search",    "section",  "summary", "ul",
                    "h1",       "h2",       "h3",         "h4",       "h5",        "h6",       "pre",     "listing",
                    "form",     "li",       "dd",         "dt",       "plaintext", "table",    "hr",      "textarea",
                    "iframe",   "noembed",  "noscript",   "caption",  "col",       "colgroup", "tbody",   "td",
                    "tfoot",    "th",       "thead",      "tr",       "param",     "source",   "track",   "rb",
                    "rp",       "rt",       "rtc"});
}

// The in-body insertion mode, a start tag whose name is one of: address, article, aside, … (and the headings,
// pre, listing, form, plaintext, hr, xmp and the list items): "if the stack of open elements has a p element in
// button scope, then close a p element".
bool closesParagraph(std::string_view name) {
    return isOneOf(name, {"address", "article", "aside",     "blockquote", "center", "details", "dialog",  "dir",
                          "div",     "dl",      "fieldset",  "figcaption", "figure", "footer",  "header",  "hgroup",
                          "main",    "menu",    "nav",       "ol",         "p",      "search",  "section", "summary",
                          "ul",      "h1",      "h2",        "h3",         "h4",     "h5",      "h6",      "pre",
                          "listing", "form",    "plaintext", "hr",         "xmp",    "li",      "dd",      "dt"});
}

// End tags of the in-body insertion mode (and the table modes) that are ignored unless "the stack of open
// elements has an element in scope" with that name, and otherwise pop everything up to it.
bool endsByScope(std::string_view name) {
    return closesParagraph(name) ||
           isOneOf(name, {"button", "applet", "marquee",  "object", "table",    "tbody",    "thead",
                          "tfoot",  "tr",     "td",       "th",     "caption",  "template", "select",
                          "body",   "html",   "colgroup", "option", "optgroup", "textarea", "title",
                          "script", "style",  "noscript", "iframe", "noembed",  "noframes"});
}

// The in-body insertion mode, "any other end tag": it pops the elements above its own, but stops at one in the
// "special" category; these are the ordinary (not special) elements it closes on its way.
bool isPhrasing(std::string_view name) {
    return isOneOf(name, {"span", "label", "abbr", "cite", "sub", "sup", "ins",  "del",    "q",    "mark",    "time",
                          "var",  "kbd",   "samp", "dfn",  "bdi", "bdo", "data", "output", "ruby", "acronym", "font"});
}

// Elements that "insert a marker at the end of the list of active formatting elements" (applet, marquee, object in
// body; caption in table; td and th in row; template); their end clears "up to the last marker".
bool isFormattingBoundary(std::string_view name) {
    return isOneOf(name, {"td", "th", "caption", "applet", "object", "marquee", "template"});
}

// The tags the "in table", "in caption", "in column group", "in table body" and "in row" insertion modes handle.
bool isTablePart(std::string_view name) {
    return isOneOf(name, {"table", "caption", "colgroup", "col", "thead", "tbody", "tfoot", "tr", "td", "th"});
}

// The element types of "has an element in scope" (html, table, cells, caption, applet, marquee, object, template,
// and the MathML and SVG integration points); "in list item scope" adds ol and ul, "in button scope" button.
bool isScopeBoundary(std::string_view name, std::string_view closing) {
    // A table's parts end within their table ("has an element in table scope"): a cell left open does not keep the
    // table's end from closing it.
    if (isTablePart(closing))
        return isOneOf(name, {"html", "table", "template"});
    if (isOneOf(name, {"html", "table", "td", "th", "caption", "applet", "marquee", "object", "template",
                       "foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}))
        return true;
    return (closing == "li" && isOneOf(name, {"ol", "ul"})) || (closing == "p" && name == "button");
}

// Start tags that close an open one of their kind first: in body, "li" and "dd, dt" (their loop over the stack),
// "p" (close a p element), "option", "optgroup", "rb", "rtc", "rp", "rt" (generate implied end tags); in table
// body, "tr"; in row, "td, th"; in table, the row groups and "colgroup" (clear the stack back to a table context).
bool closesItsKind(std::string_view name) {
    return isOneOf(name, {"p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead", "tbody", "tfoot",
                          "colgroup", "rb", "rt", "rp"});
}

// Start tags after which the tokenizer reads no tags up to their own end tag: the "generic raw text element
// parsing algorithm" (style, xmp, iframe, noembed, noframes, noscript), "generic RCDATA element parsing algorithm"
// (textarea, title) and the script data state.
bool isRawText(std::string_view name) {
    return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "noscript", "iframe", "noembed", "noframes"});
}

// Where the tag whose attributes start at `k` ends (past its ">"), read as the parser reads it: a ">" inside a
// quoted attribute value does not end it. The tokenizer's states from "before attribute name" to "self-closing
// start tag".
size_t tagEnd(const std::string& html, size_t k) {
    enum { BeforeName, Name, AfterName, BeforeValue, Quoted, AfterQuoted, Unquoted, SelfClosing } state = BeforeName;
    char quote = 0;
    const size_t n = html.size();
    for (; k < n; ++k) {
        const char c = html[k];
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
        switch (state) {
        case Quoted:
            if (c == quote)
                state = AfterQuoted;
            continue;
        case Unquoted:
            if (c == '>')
                return k + 1;
            if (space)
                state = BeforeName;
            continue;
        case BeforeValue:
            if (c == '"' || c == '\'') {
                quote = c;
                state = Quoted;
            } else if (c == '>') {
                return k + 1;
            } else if (!space) {
                state = Unquoted;
            }
            continue;
        case SelfClosing:
            if (c == '>')
                return k + 1;
            state = BeforeName;
            --k; // read again as the start of an attribute
            continue;
        default:
            break;
        }
        if (c == '>')
            return k + 1;
        if (c == '/') {
            state = SelfClosing;
            continue;
        }
        switch (state) {
        case BeforeName:
            if (!space)
                state = Name; // a first "=" is part of the name
            break;
        case Name:
            if (space)
                state = AfterName;
            else if (c == '=')
                state = BeforeValue;
            break;
        case AfterName:
            if (c == '=')
                state = BeforeValue;
            else if (!space)
                state = Name;
            break;
        case AfterQuoted:
            state = space ? BeforeName : Name;
            break;
        default:
            break;
        }
    }
    return n;
}

// A table's row group, row or cell as it grows the grid the engine makes of its table (a cell's tag, with its
// spans clamped, in `cellTag`): false when the page's grid has no room for it, so it is left out.
bool tableGrid(WebBoxBudget& budget, const std::string& html, size_t at, size_t end, const std::string& name,
               bool closing, std::optional<std::string>& cellTag) {
    const bool cell = name == "td" || name == "th";
    if (!cell && !isOneOf(name, {"tr", "thead", "tbody", "tfoot"}))
        return true;
    if (budget.tableIsFull())
        return false;
    if (closing) {
        if (!cell)
            budget.rowEnded();
        return true;
    }
    if (name == "tr")
        return budget.rowOpened();
    if (!cell) {
        budget.rowEnded();
        return true;
    }
    cellTag = budget.cell(std::string_view(html).substr(at, end - at));
    return cellTag.has_value();
}

// The page with the tags the parser would nest too deep, reopen too often or that go beyond `maxTags` left out;
// their text stays. One pass that follows the parser's open elements conservatively: an element counts as open
// until its own end tag (or a like one right after it) closes it, so the parser never nests deeper than counted.
// Raw text (scripts, styles) and comments are copied as they are. `dropped` counts the tags left out. What the
// engine will build is counted in `budget`: the page ends where its boxes run out, a table's cells clamp their
// spans, and a table's rows and cells past the grid's bound are left out.
std::string boundedMarkup(const std::string& html, size_t maxTags, size_t& dropped, WebBoxBudget& budget) {
    struct Open {
        std::string name;
        bool formatting = false;
    };
    struct Active {
        std::string name; // empty for a boundary's mark
        bool open = true; // still among the open elements; otherwise reopened at the next tag or text
    };
    std::string out;
    out.reserve(html.size());
    std::vector<Open> open;
    std::vector<Active> active;
    size_t tags = 0;
    size_t tablesLeftOut = 0; // tables too deep, still open: their parts are left out as well
    // Paragraphs among the open elements: without one, a block's start has none to close and need not look
    // through every open element for it (which made a deep page's pass quadratic).
    size_t paragraphsOpen = 0;
    dropped = 0;
    const size_t n = html.size();
    auto lowerAt = [&](size_t k) { return static_cast<char>(std::tolower(static_cast<unsigned char>(html[k]))); };
    auto activeCount = [&] {
        return static_cast<size_t>(
            std::count_if(active.begin(), active.end(), [](const Active& a) { return !a.name.empty(); }));
    };
    // "Reconstruct the active formatting elements": the parser reopens the formatting elements closed by another's
    // end, which count again, as elements and depth.
    auto reopen = [&] {
        size_t from = active.size();
        while (from > 0 && !active[from - 1].name.empty())
            --from;
        for (size_t k = from; k < active.size(); ++k) {
            if (active[k].open)
                continue;
            active[k].open = true;
            open.push_back({active[k].name, true});
            ++tags;
        }
    };
    // Closes open elements from the top down to `at`, and what they leave of the formatting ones.
    auto closeTo = [&](size_t at) {
        while (open.size() > at) {
            Open gone = std::move(open.back());
            open.pop_back();
            paragraphsOpen -= gone.name == "p" ? 1 : 0;
            if (gone.name == "table")
                budget.tableClosed();
            if (gone.formatting) {
                for (size_t k = active.size(); k-- > 0;)
                    if (active[k].open && active[k].name == gone.name) {
                        active[k].open = false;
                        break;
                    }
            } else if (isFormattingBoundary(gone.name)) {
                while (!active.empty() && !active.back().name.empty())
                    active.pop_back();
                if (!active.empty())
                    active.pop_back();
            }
        }
    };
    // A formatting element's end ("the adoption agency algorithm"): only that element closes, when in scope; what
    // was opened inside it the parser keeps open or reopens.
    auto closeFormatting = [&](const std::string& name) {
        size_t o = open.size();
        while (o-- > 0 && open[o].name != name && !isScopeBoundary(open[o].name, name)) {
        }
        if (o < open.size() && open[o].name != name)
            return;
        if (o < open.size())
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(o));
        for (size_t a = active.size(); a-- > 0 && !active[a].name.empty();)
            if (active[a].name == name) {
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(a));
                break;
            }
    };
    // Text up to `end`, as far as the boxes last.
    auto appendText = [&](size_t from, size_t end) {
        out.append(html, from, budget.takeText(std::string_view(html).substr(from, end - from)));
    };
    size_t i = 0;
    while (i < n && !budget.isSpent()) {
        size_t lt = html.find('<', i);
        if (lt == std::string::npos || lt + 1 >= n) {
            appendText(i, n);
            break;
        }
        if (lt > i) {
            appendText(i, lt);
            if (budget.isSpent())
                break;
            reopen();
        }
        i = lt;
        if (html.compare(i, 4, "<!--") == 0) {
            // The comment states: it ends at the first "-->" or "--!>" (comment end bang state); "<!-->" and
            // "<!--->" are whole comments (an abrupt closing of an empty comment).
            size_t end;
            if (html.compare(i + 4, 1, ">") == 0)
                end = i + 5;
            else if (html.compare(i + 4, 2, "->") == 0)
                end = i + 6;
            else {
                size_t a = html.find("-->", i + 4), b = html.find("--!>", i + 4);
                end = std::min(a == std::string::npos ? n : a + 3, b == std::string::npos ? n : b + 4);
            }
            if (!budget.take())
                break; // the engine makes an element of each comment
            out.append(html, i, end - i);
            i = end;
            continue;
        }
        bool closing = html[i + 1] == '/';
        size_t k = i + (closing ? 2 : 1);
        if (k >= n || !std::isalpha(static_cast<unsigned char>(html[k]))) {
            if (html[i + 1] == '!' || html[i + 1] == '?' || closing) {
                // The markup declaration open state (doctypes) and the bogus comment state: up to the next ">",
                // which holds no tag.
                size_t gt = html.find('>', i);
                size_t end = gt == std::string::npos ? n : gt + 1;
                if (!budget.take())
                    break;
                out.append(html, i, end - i);
                i = end;
                continue;
            }
            appendText(i, i + 1);
            ++i;
            continue;
        }
        // The tag name state: the name runs as the parser reads it, lower-cased; a name too long to be a known one
        // matches no other.
        std::string name;
        bool longName = false;
        while (k < n && !std::isspace(static_cast<unsigned char>(html[k])) && html[k] != '/' && html[k] != '>') {
            if (name.size() < 32)
                name.push_back(lowerAt(k));
            else
                longName = true;
            ++k;
        }
        if (longName)
            name = "\x01";
        const size_t end = tagEnd(html, k);
        std::optional<std::string> cellTag; // a cell's tag with its spans clamped
        if (tags >= maxTags) {
            ++dropped;
            i = end;
            continue;
        }
        if (isTablePart(name)) {
            bool leaveOut = tablesLeftOut > 0;
            if (name == "table" && !closing) {
                auto tables = std::count_if(open.begin(), open.end(), [](const Open& o) { return o.name == "table"; });
                leaveOut = leaveOut || static_cast<size_t>(tables) >= kMaxOpenTables;
                tablesLeftOut += leaveOut ? 1 : 0;
            } else if (name == "table" && leaveOut) {
                --tablesLeftOut;
            }
            if (!leaveOut)
                leaveOut = !tableGrid(budget, html, i, end, name, closing, cellTag);
            if (leaveOut) {
                ++dropped;
                i = end;
                continue;
            }
        }
        if (!budget.take())
            break;
        if (closing) {
            ++tags;
            out.append(html, i, end - i);
            i = end;
            if (isFormatting(name)) {
                closeFormatting(name);
                continue;
            }
            const bool byScope = endsByScope(name);
            for (size_t o = open.size(); o-- > 0;) {
                if (open[o].name == name) {
                    closeTo(o);
                    break;
                }
                if (byScope ? isScopeBoundary(open[o].name, name) : !open[o].formatting && !isPhrasing(open[o].name))
                    break;
            }
            continue;
        }
        if (paragraphsOpen > 0 && closesParagraph(name)) {
            for (size_t o = open.size(); o-- > 0;) {
                if (open[o].name == "p") {
                    closeTo(o);
                    break;
                }
                if (isScopeBoundary(open[o].name, "p"))
                    break;
            }
        }
        if (!keepsFormattingClosed(name))
            reopen();
        if (name == "a") {
            // The in-body insertion mode, a start tag "a": a link still among the active formatting elements is
            // ended first (the adoption agency algorithm).
            for (size_t a = active.size(); a-- > 0 && !active[a].name.empty();)
                if (active[a].name == "a") {
                    closeFormatting(name);
                    break;
                }
        }
        if (closesItsKind(name)) {
            for (size_t o = open.size(); o-- > 0;) {
                if (open[o].name == name) {
                    closeTo(o);
                    break;
                }
                if (!open[o].formatting && open[o].name != "p")
                    break;
            }
        }
        // A "/>" closes only a void element (and one of drawings and formulas, counted open all the same); start
        // tags "html" and "body" in body only add their attributes to the open ones, and "head" is ignored.
        bool nests = !isVoid(name) && name != "html" && name != "head" && name != "body";
        bool formatting = isFormatting(name);
        if ((nests && open.size() >= kMaxNesting) || (formatting && activeCount() >= kMaxOpenFormatting)) {
            ++dropped;
            i = end; // left out; what it holds stays in its parent
            continue;
        }
        ++tags;
        if (cellTag)
            out.append(*cellTag);
        else
            out.append(html, i, end - i);
        i = end;
        if (!nests)
            continue;
        open.push_back({name, formatting});
        paragraphsOpen += name == "p" ? 1 : 0;
        if (name == "table")
            budget.tableOpened();
        if (formatting)
            active.push_back({name, true});
        else if (isFormattingBoundary(name))
            active.push_back({std::string(), true});
        if (name == "plaintext") {
            // The in-body insertion mode, a start tag "plaintext": the tokenizer reads the rest as text.
            appendText(i, n);
            break;
        }
        if (isRawText(name)) {
            // Raw text up to its own end tag: nothing in it is a tag.
            std::string close = "</" + name;
            size_t stop = i;
            for (;;) {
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
                stop += 2;
            }
            // The engine keeps a script's or a style's text whole; that of the others it makes boxes of.
            if (name == "script" || name == "style")
                out.append(html, i, stop - i);
            else
                appendText(i, stop);
            i = stop;
        }
    }
    return out;
}

std::once_flag stylesLoaded;
// Never freed: a worker may still be laying out a page while the program exits.
litehtml::context& pageContext() {
    static auto* context = new litehtml::context;
    std::call_once(stylesLoaded, [] { context->load_master_stylesheet(kPageStyles); });
    return *context;
}

bool isBlock(litehtml::style_display d) {
    return d != litehtml::display_inline && d != litehtml::display_inline_block && d != litehtml::display_inline_text &&
           d != litehtml::display_inline_table && d != litehtml::display_table_cell;
}

// The page's readable text, without recursion: a hostile page may nest as deep as the parser lets it.
std::string readableText(const litehtml::element::ptr& root) {
    std::string out;
    bool pendingSpace = false, pendingBreak = false;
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
    struct Step {
        litehtml::element::ptr element;
        size_t next = 0;
    };
    std::vector<Step> stack;
    stack.push_back({root});
    while (!stack.empty()) {
        Step& top = stack.back();
        const auto& el = top.element;
        if (top.next == 0) {
            if (el->get_display() == litehtml::display_none) {
                stack.pop_back();
                continue;
            }
            if (isBlock(el->get_display()))
                pendingBreak = true;
            else if (el->get_display() == litehtml::display_table_cell)
                pendingSpace = true;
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
        if (isBlock(el->get_display()))
            pendingBreak = true;
        else if (el->get_display() == litehtml::display_table_cell)
            pendingSpace = true;
        stack.pop_back();
    }
    return out;
}

// The grid litehtml 0.6 keeps for each table, which it does not hand out.
struct TableGrid : litehtml::html_tag {
    static litehtml::table_grid* of(litehtml::html_tag& table) { return (table.*(&TableGrid::m_grid)).get(); }
};

// Moves each table's footer row groups after its other rows. The engine (litehtml 0.6) lays every row group out in
// the order it comes, and a footer written before the body (as HTML 4 had it) still belongs at the table's end.
void footersLast(const litehtml::element::ptr& root) {
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        const char* tag = el->get_tagName();
        auto table = std::dynamic_pointer_cast<litehtml::html_tag>(el);
        if (table && tag && std::string_view(tag) == "table") {
            auto& parts = table->children();
            auto isFooter = [](const litehtml::element::ptr& part) {
                const char* name = part->get_tagName();
                return name && std::string_view(name) == "tfoot";
            };
            auto firstFooter = std::find_if(parts.begin(), parts.end(), isFooter);
            if (std::find_if_not(firstFooter, parts.end(), isFooter) != parts.end()) {
                std::stable_partition(parts.begin(), parts.end(), [&](const auto& part) { return !isFooter(part); });
                // The table's grid, made when it was parsed, again in the new order; making it adds the
                // captions to those it holds, so they go first.
                if (auto* grid = TableGrid::of(*table))
                    grid->captions().clear();
                table->init();
            }
        }
        for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
            open.push_back(el->get_child(static_cast<int>(i)));
    }
}

// Marks the block boxes that lie wholly outside `area` as skipped, so drawing does not walk down into them:
// the engine visits every box of the page on each draw otherwise. Adds the boxes marked to `culled`, to unmark
// after. The blocks in `words` hold nothing but words, so they are not looked into.
void cullOutside(const litehtml::element::ptr& root, const litehtml::position& area,
                 const std::unordered_set<const litehtml::element*>& words,
                 std::vector<litehtml::element::ptr>& culled) {
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        size_t count = words.count(el.get()) ? 0 : el->get_children_count();
        for (size_t i = 0; i < count; ++i) {
            auto child = el->get_child(static_cast<int>(i));
            if (!child || child->skip())
                continue;
            auto display = child->get_display();
            bool block = display == litehtml::display_block || display == litehtml::display_list_item ||
                         display == litehtml::display_table;
            if (!block || child->is_positioned() || child->get_float() != litehtml::float_none)
                continue;
            litehtml::position box = child->get_placement();
            if (box.bottom() < area.top() || box.top() > area.bottom()) {
                culled.push_back(std::move(child));
                culled.back()->skip(true);
            } else {
                open.push_back(std::move(child));
            }
        }
    }
}

// A block holding this many words or more is handed to the engine a slice at a time when drawn.
constexpr size_t kLongRun = 512;

// The blocks that hold long runs of words and nothing else. Drawing, the engine walks every child of a block it
// reaches, so one paragraph of millions of words would cost the same at any scroll; their words lie in line
// order, so the ones near the visible part are found by halving.
std::vector<std::shared_ptr<litehtml::html_tag>> longRuns(const litehtml::element::ptr& root) {
    std::vector<std::shared_ptr<litehtml::html_tag>> runs;
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        size_t count = el->get_children_count();
        bool words = count >= kLongRun;
        for (size_t i = 0; i < count; ++i) {
            auto child = el->get_child(static_cast<int>(i));
            if (child->get_display() != litehtml::display_inline_text)
                words = false;
            if (child->get_children_count() > 0)
                open.push_back(std::move(child));
        }
        if (auto tag = std::dynamic_pointer_cast<litehtml::html_tag>(el); words && tag)
            runs.push_back(std::move(tag));
    }
    return runs;
}

// How many elements the parsed page holds, and how deep the deepest sits.
std::pair<size_t, size_t> treeShape(const litehtml::element::ptr& root) {
    size_t count = 0, deepest = 0;
    std::vector<std::pair<litehtml::element::ptr, size_t>> open{{root, 1}};
    while (!open.empty()) {
        auto [el, depth] = std::move(open.back());
        open.pop_back();
        ++count;
        deepest = std::max(deepest, depth);
        size_t children = el->get_children_count();
        for (size_t i = 0; i < children; ++i)
            open.emplace_back(el->get_child(static_cast<int>(i)), depth + 1);
    }
    return {count, deepest};
}

// The page as the parser would read it: a NUL is U+FFFD, so the engine, which reads up to a NUL, reads it all.
std::string withoutNul(std::string_view page) {
    std::string out;
    out.reserve(page.size());
    for (size_t i = 0; i < page.size();) {
        size_t nul = page.find('\0', i);
        if (nul == std::string_view::npos)
            nul = page.size();
        out.append(page.substr(i, nul - i));
        if (nul < page.size())
            out.append("\xEF\xBF\xBD");
        i = nul + 1;
    }
    return out;
}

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

struct WebDocument::Impl {
    std::unique_ptr<WebDocumentContainer> container;
    litehtml::document::ptr document;
    double layoutWidth = 0;
    double scale = 1;
    std::string title;
    std::string text;
    bool needsPictureSizes = false;
    bool cut = false;
    bool cutAtBoxes = false;
    size_t boxes = 0;
    size_t gridSlots = 0;
    size_t elements = 0;
    size_t depth = 0;
    std::map<std::string, Size> frameSizes;
    std::shared_ptr<const std::atomic<bool>> cancelled;
    std::vector<std::shared_ptr<litehtml::html_tag>> longRuns;
    std::unordered_set<const litehtml::element*> longRunSet;

    void laidOutAt(int width) {
        layoutWidth = width;
        int laidOut = document->width();
        scale = laidOut > width ? std::max(0.25, double(width) / laidOut) : 1;
        frameSizes = container->frameSizes();
    }

    ~Impl() {
        // The document's fonts go back to the container, so it goes first, after what holds its elements.
        longRuns.clear();
        document.reset();
    }
};

namespace {
std::atomic<size_t> alivePages{0};
std::atomic<size_t> mostAlivePages{0};
} // namespace

WebDocument::WebDocument() : impl_(std::make_unique<Impl>()) {
    size_t now = ++alivePages;
    size_t most = mostAlivePages.load();
    while (now > most && !mostAlivePages.compare_exchange_weak(most, now)) {
    }
}

WebDocument::~WebDocument() {
    impl_.reset();
    --alivePages;
}

size_t WebDocument::alive() {
    return alivePages.load();
}

size_t WebDocument::mostAlive() {
    return mostAlivePages.load();
}

void WebDocument::forgetMostAlive() {
    mostAlivePages.store(alivePages.load());
}

std::shared_ptr<WebDocument> WebDocument::make(const std::string& utf8, const Options& options) {
    std::shared_ptr<WebDocument> page(new WebDocument());
    Impl& d = *page->impl_;
    int width = std::max(1, static_cast<int>(std::floor(options.width)));
    int height = std::max(1, static_cast<int>(std::floor(options.height)));
    d.cancelled = options.cancelled;
    d.container = std::make_unique<WebDocumentContainer>(options.baseURL, width, height, options.pictureSizes,
                                                         options.cancelled.get());
    auto stopped = [&] { return d.cancelled && d.cancelled->load(); };
    try {
        const size_t maxBytes = std::min(options.maxBytes, kMaxLaidOutBytes);
        // A frame given part of its page's bytes takes tags in proportion, as dense as a full page of 1 MiB.
        const size_t maxTags = std::clamp<size_t>(
            static_cast<size_t>(double(kMaxTags) * double(maxBytes) / double(size_t(1) << 20)), 1000, kMaxTags);
        // Only the page's start is laid out: cut before a tag where one is near, else between two characters.
        size_t at = utf8.size();
        if (at > maxBytes) {
            at = utf8.rfind('<', maxBytes);
            if (at == std::string::npos || maxBytes - at > 4096) {
                int32_t boundary = static_cast<int32_t>(maxBytes);
                U8_SET_CP_START(reinterpret_cast<const uint8_t*>(utf8.data()), 0, boundary);
                at = static_cast<size_t>(boundary);
            }
            d.cut = true;
        }
        d.container->setMaxStyleRuleChecks(std::min(options.maxStyleRuleChecks, kMaxStyleRuleChecks));
        size_t dropped = 0;
        const size_t maxBoxes = std::min(options.maxBoxes, kMaxBoxes);
        WebBoxBudget budget(maxBoxes, kMaxGridSlots, options.boxPool.get());
        std::string bounded = boundedMarkup(withoutNul(std::string_view(utf8).substr(0, at)), maxTags, dropped, budget);
        d.boxes = budget.boxes();
        d.cutAtBoxes = budget.isSpent();
        d.gridSlots = budget.gridSlots();
        if (dropped > 0)
            OMBRA_LOG("page of {} bytes: {} tags left out, too deep, too many, reopened too often or past the "
                      "tables' grid",
                      at, dropped);
        if (stopped())
            return nullptr;
        d.document = litehtml::document::createFromUTF8(bounded.c_str(), d.container.get(), &pageContext());
        if (!d.document || stopped())
            return nullptr;
        WebJoinedWord::joinAcrossElements(d.document->root());
        footersLast(d.document->root());
        if (const auto& rules = d.container->styleRules(); rules.cutRules() > 0)
            OMBRA_LOG("page style sheets: {} rules kept, {} more cut past {} rule checks (rules times elements); {} "
                      "that match no element left out",
                      rules.keptRules(), rules.cutRules(), std::min(options.maxStyleRuleChecks, kMaxStyleRuleChecks),
                      rules.readRules() - rules.keptRules() - rules.cutRules());
        std::tie(d.elements, d.depth) = treeShape(d.document->root());
        d.container->setInterruptible(true);
        d.document->render(width);
        d.container->setInterruptible(false);
        if (stopped())
            return nullptr;
        d.laidOutAt(width);
        d.longRuns = longRuns(d.document->root());
        for (const auto& run : d.longRuns)
            d.longRunSet.insert(run.get());
        d.title = collapsed(d.container->caption());
        d.text = readableText(d.document->root());
        for (const auto& img : d.document->root()->select_all("img")) {
            const char* src = img->get_attr("src");
            if (!src || !*src || d.container->resolve(src).empty())
                continue;
            if (!img->get_attr("width") || !img->get_attr("height")) {
                d.needsPictureSizes = true;
                break;
            }
        }
        if (stopped())
            return nullptr;
    } catch (const WebDocumentContainer::Cancelled&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return page;
}

bool WebDocument::layOutAgain(const Options& options) {
    Impl& d = *impl_;
    if (!d.document)
        return false;
    int width = std::max(1, static_cast<int>(std::floor(options.width)));
    int height = std::max(1, static_cast<int>(std::floor(options.height)));
    const bool newWidth = width != static_cast<int>(d.layoutWidth);
    d.cancelled = options.cancelled;
    d.container->prepareLayout(width, height, options.pictureSizes, options.cancelled.get());
    try {
        d.container->setInterruptible(true);
        if (newWidth)
            d.document->media_changed(); // the viewport's width may choose other rules
        d.document->render(width);
        d.container->setInterruptible(false);
    } catch (const WebDocumentContainer::Cancelled&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    if (d.cancelled && d.cancelled->load())
        return false;
    d.laidOutAt(width);
    return true;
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
    return it == impl_->frameSizes.end() ? Size{300, 150} : it->second;
}

const std::vector<std::string>& WebDocument::refusedURLs() const {
    return impl_->container->refused();
}

bool WebDocument::isCut() const {
    return impl_->cut;
}

size_t WebDocument::boxes() const {
    return impl_->boxes;
}

bool WebDocument::isCutAtBoxes() const {
    return impl_->cutAtBoxes;
}

size_t WebDocument::gridSlots() const {
    return impl_->gridSlots;
}

size_t WebDocument::elementCount() const {
    return impl_->elements;
}

size_t WebDocument::depth() const {
    return impl_->depth;
}

bool WebDocument::needsPictureSizes() const {
    return impl_->needsPictureSizes;
}

std::string WebDocument::linkAt(Point point) const {
    if (!impl_->document)
        return {};
    int x = static_cast<int>(std::floor(point.x / impl_->scale));
    int y = static_cast<int>(std::floor(point.y / impl_->scale));
    auto root = impl_->document->root();
    if (!root)
        return {};
    for (auto el = root->get_element_by_point(x, y, x, y); el; el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && std::string_view(tag) == "a") {
            const char* href = el->get_attr("href");
            return href ? impl_->container->resolve(href) : std::string();
        }
    }
    return {};
}

std::vector<WebDocument::Line> WebDocument::lines() const {
    std::vector<Line> lines;
    if (!impl_->document)
        return lines;
    const double s = impl_->scale;
    bool open = false; // the last line still takes words
    std::string marker;
    auto endLine = [&] {
        if (open)
            while (!lines.back().text.empty() && lines.back().text.back() == ' ')
                lines.back().text.pop_back();
        open = false;
    };
    auto word = [&](const litehtml::element::ptr& el) {
        litehtml::tstring text;
        el->get_text(text);
        litehtml::position at = el->get_placement();
        Rect box{at.x * s, at.y * s, at.width * s, at.height * s};
        if (open) {
            Rect& line = lines.back().box;
            // A word below the line's middle starts the next line.
            if (box.y() >= line.y() + line.height() / 2 || box.y() + box.height() <= line.y() + line.height() / 2)
                endLine();
        }
        if (el->is_white_space()) {
            if (open && !lines.back().text.empty() && lines.back().text.back() != ' ')
                lines.back().text.push_back(' ');
            return;
        }
        if (!open) {
            lines.push_back({std::move(marker), box});
            marker.clear();
            open = true;
        } else {
            Rect& line = lines.back().box;
            double top = std::min(line.y(), box.y()), bottom = std::max(line.maxY(), box.maxY());
            double left = std::min(line.x(), box.x()), right = std::max(line.maxX(), box.maxX());
            line = Rect{left, top, right - left, bottom - top};
        }
        lines.back().text += text;
    };
    // Without recursion: a hostile page may nest as deep as the parser lets it.
    struct Step {
        litehtml::element::ptr element;
        size_t next = 0;
    };
    std::vector<Step> steps{{impl_->document->root()}};
    while (!steps.empty()) {
        Step& top = steps.back();
        const bool inlineBox = top.element->get_display() == litehtml::display_inline;
        if (top.next == 0 && !inlineBox) {
            endLine();
            if (top.element->get_display() == litehtml::display_list_item) {
                auto type = static_cast<litehtml::list_style_type>(
                    litehtml::value_index(top.element->get_style_property("list-style-type", true, "disc"),
                                          list_style_type_strings, litehtml::list_style_type_disc));
                const char* index = top.element->get_attr("list_index");
                if (type >= litehtml::list_style_type_armenian && index)
                    marker = WebDocumentContainer::markerText(type, std::atoi(index)) + " ";
            }
        }
        if (top.next < top.element->get_children_count()) {
            auto child = top.element->get_child(static_cast<int>(top.next++));
            if (!child || child->get_display() == litehtml::display_none)
                continue;
            if (child->get_children_count() > 0)
                steps.push_back({std::move(child)});
            else if (dynamic_cast<litehtml::el_text*>(child.get()))
                word(child);
            continue;
        }
        if (!inlineBox)
            endLine();
        steps.pop_back();
    }
    endLine();
    return lines;
}

double WebDocument::anchorTop(const std::string& fragment) const {
    if (!impl_->document || fragment.empty())
        return -1;
    // Without recursion, the first in the page's order: a hostile page may nest as deep as the parser lets it.
    std::vector<litehtml::element::ptr> open{impl_->document->root()};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        const char* id = el->get_attr("id");
        const char* tag = el->get_tagName();
        const char* name = tag && std::string_view(tag) == "a" ? el->get_attr("name") : nullptr;
        if ((id && fragment == id) || (name && fragment == name))
            return el->get_placement().y * impl_->scale;
        for (size_t i = el->get_children_count(); i-- > 0;)
            open.push_back(el->get_child(static_cast<int>(i)));
    }
    return -1;
}

// The edits one draw makes to the engine's own tree, undone when it goes, however the draw ends. They rely on
// litehtml 0.6: html_tag::children() hands out the vector the engine draws from, and a box marked skip() is
// neither drawn nor walked into.
namespace {

struct EngineTreeEdits {
    std::vector<litehtml::element::ptr> culled;
    std::vector<std::pair<litehtml::html_tag*, litehtml::elements_vector>> sliced; // each run's words, set aside

    // Each long run of words gives the engine only its words near `near`.
    void sliceLongRuns(const std::vector<std::shared_ptr<litehtml::html_tag>>& runs, const litehtml::position& near) {
        for (const auto& run : runs) {
            auto& words = run->children();
            auto first = std::partition_point(words.begin(), words.end(), [&](const litehtml::element::ptr& w) {
                return w->get_placement().bottom() < near.top();
            });
            auto last = std::partition_point(first, words.end(), [&](const litehtml::element::ptr& w) {
                return w->get_placement().top() <= near.bottom();
            });
            if (first == words.begin() && last == words.end())
                continue;
            litehtml::elements_vector shown(first, last);
            sliced.emplace_back(run.get(), std::move(shown));
            words.swap(sliced.back().second);
        }
    }

    ~EngineTreeEdits() {
        for (auto& [run, all] : sliced)
            run->children().swap(all);
        for (auto& el : culled)
            el->skip(false);
    }
};

} // namespace

void WebDocument::draw(cairo_t* cr, const Rect& visible, const WebPictures& fetched) {
    if (!impl_->document)
        return;
    double s = impl_->scale;
    cairo_save(cr);
    cairo_scale(cr, s, s);
    impl_->container->beginDrawing(cr, &fetched);
    litehtml::position clip(
        static_cast<int>(std::floor(visible.x() / s)), static_cast<int>(std::floor(visible.y() / s)),
        static_cast<int>(std::ceil(visible.width() / s)) + 1, static_cast<int>(std::ceil(visible.height() / s)) + 1);
    // Boxes a little outside the visible part still draw, for what overflows its box (shadows, margins).
    litehtml::position near(clip.x, clip.y - 200, clip.width, clip.height + 400);
    // Whatever the engine's draw does, even throw, the page's tree is whole again after it.
    EngineTreeEdits edits;
    cullOutside(impl_->document->root(), near, impl_->longRunSet, edits.culled);
    edits.sliceLongRuns(impl_->longRuns, near);
    impl_->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    impl_->container->endDrawing();
    cairo_restore(cr);
}

} // namespace web
