#include "platform/web/WebMarkupPrepass.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace web {

namespace {

// The tables and the pass below mirror how the parser the engine links opens, closes and reopens elements, as far as
// bounding its tree needs: gumbo 0.10.1 (Debian's libgumbo1, a package of its own that liblitehtml0 0.6 links),
// written to the HTML standard's tree construction of its day. Each table names the step of the standard it follows
// and holds only tags that gumbo knows (its tag_enum.h); a tag it does not know is an ordinary element to it. When
// libgumbo1 or the engine is upgraded, check the tables against that parser's tag list and steps.

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// HTML standard, syntax.html#void-elements
// HTML standard, parsing.html#parsing-main-inbody
// The void elements (the standard's "Elements" section), and those the in-body insertion mode closes at once
// (frame and the obsolete ones; "image" is read as img).
bool isVoid(std::string_view name) {
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                          "track", "wbr", "frame", "keygen", "basefont", "bgsound", "image"});
}

// HTML standard, parsing.html#parsing-main-inbody
// HTML standard, parsing.html#list-of-active-formatting-elements
// The in-body insertion mode's start tags that "push onto the list of active formatting elements".
bool isFormatting(std::string_view name) {
    return isOneOf(name,
                   {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// HTML standard, parsing.html#parsing-main-inbody
// HTML standard, parsing.html#parsing-main-intable
// Start tags whose steps do not "reconstruct the active formatting elements": in the in-body insertion mode,
// those of the head, the blocks and the list items; the table parts (the "in table" modes); ruby.
// Today's standard adds dialog and search, which gumbo 0.10.1 does not know: it reopens formatting in them.
bool keepsFormattingClosed(std::string_view name) {
    return isOneOf(name,
                   {"html",     "head",       "body",       "base",     "basefont", "bgsound",  "link",   "meta",
                    "noframes", "script",     "style",      "template", "title",    "frameset", "frame",  "address",
                    "article",  "aside",      "blockquote", "center",   "details",  "dir",      "div",    "dl",
                    "fieldset", "figcaption", "figure",     "footer",   "header",   "hgroup",   "main",   "menu",
                    "nav",      "ol",         "p",          "section",  "summary",  "ul",       "h1",     "h2",
                    "h3",       "h4",         "h5",         "h6",       "pre",      "listing",  "form",   "li",
                    "dd",       "dt",         "plaintext",  "table",    "hr",       "textarea", "iframe", "noembed",
                    "noscript", "caption",    "col",        "colgroup", "tbody",    "td",       "tfoot",  "th",
                    "thead",    "tr",         "param",      "source",   "track",    "rb",       "rp",     "rt",
                    "rtc"});
}

// HTML standard, parsing.html#parsing-main-inbody
// The in-body insertion mode, a start tag whose name is one of: address, article, aside, … (and the headings,
// pre, listing, form, plaintext, hr, xmp and the list items): "if the stack of open elements has a p element in
// button scope, then close a p element".
// Today's standard adds dialog and search, which gumbo 0.10.1 does not know: it keeps them inside an open p.
bool closesParagraph(std::string_view name) {
    return isOneOf(name, {"address",   "article",  "aside",      "blockquote", "center",  "details", "dir",     "div",
                          "dl",        "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",  "main",
                          "menu",      "nav",      "ol",         "p",          "section", "summary", "ul",      "h1",
                          "h2",        "h3",       "h4",         "h5",         "h6",      "pre",     "listing", "form",
                          "plaintext", "hr",       "xmp",        "li",         "dd",      "dt"});
}

// HTML standard, parsing.html#parsing-main-inbody
// HTML standard, parsing.html#has-an-element-in-scope
// End tags of the in-body insertion mode (and the table modes) that are ignored unless "the stack of open
// elements has an element in scope" with that name, and otherwise pop everything up to it.
bool endsByScope(std::string_view name) {
    return closesParagraph(name) ||
           isOneOf(name, {"button", "applet", "marquee",  "object", "table",    "tbody",    "thead",
                          "tfoot",  "tr",     "td",       "th",     "caption",  "template", "select",
                          "body",   "html",   "colgroup", "option", "optgroup", "textarea", "title",
                          "script", "style",  "noscript", "iframe", "noembed",  "noframes"});
}

// HTML standard, parsing.html#parsing-main-inbody
// HTML standard, parsing.html#special
// The in-body insertion mode, "any other end tag": it pops the elements above its own, but stops at one in the
// "special" category; these are the ordinary (not special) elements it closes on its way.
bool isPhrasing(std::string_view name) {
    return isOneOf(name, {"span", "label", "abbr", "cite", "sub", "sup", "ins",  "del",    "q",    "mark",    "time",
                          "var",  "kbd",   "samp", "dfn",  "bdi", "bdo", "data", "output", "ruby", "acronym", "font"});
}

// HTML standard, parsing.html#list-of-active-formatting-elements
// Elements that "insert a marker at the end of the list of active formatting elements" (applet, marquee, object in
// body; caption in table; td and th in row; template); their end clears "up to the last marker".
bool isFormattingBoundary(std::string_view name) {
    return isOneOf(name, {"td", "th", "caption", "applet", "object", "marquee", "template"});
}

// HTML standard, parsing.html#parsing-main-intable
// The tags the "in table", "in caption", "in column group", "in table body" and "in row" insertion modes handle.
bool isTablePart(std::string_view name) {
    return isOneOf(name, {"table", "caption", "colgroup", "col", "thead", "tbody", "tfoot", "tr", "td", "th"});
}

// HTML standard, parsing.html#has-an-element-in-scope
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

// HTML standard, parsing.html#parsing-main-inbody
// HTML standard, parsing.html#parsing-main-intbody
// HTML standard, parsing.html#parsing-main-intr
// Start tags that close an open one of their kind first: in body, "li" and "dd, dt" (their loop over the stack),
// "p" (close a p element), "option", "optgroup", "rb", "rtc", "rp", "rt" (generate implied end tags); in table
// body, "tr"; in row, "td, th"; in table, the row groups and "colgroup" (clear the stack back to a table context).
bool closesItsKind(std::string_view name) {
    return isOneOf(name, {"p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead", "tbody", "tfoot",
                          "colgroup", "rb", "rt", "rp"});
}

// HTML standard, parsing.html#generic-raw-text-element-parsing-algorithm
// HTML standard, parsing.html#generic-rcdata-element-parsing-algorithm
// Start tags after which the tokenizer reads no tags up to their own end tag: the "generic raw text element
// parsing algorithm" (style, xmp, iframe, noembed, noframes, noscript), "generic RCDATA element parsing algorithm"
// (textarea, title) and the script data state.
bool isRawText(std::string_view name) {
    return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "noscript", "iframe", "noembed", "noframes"});
}

// HTML standard, parsing.html#before-attribute-name-state
// Where the tag whose attributes start at `k` ends (past its ">"), read as the parser reads it: a ">" inside a
// quoted attribute value does not end it. The tokenizer's states from "before attribute name" to "self-closing
// start tag".
size_t tagEnd(std::string_view html, size_t k) {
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

} // namespace

WebMarkupPrepass::Result WebMarkupPrepass::run(std::string_view html, const Bounds& bounds) {
    WebMarkupPrepass pass(html, bounds);
    pass.readPage();
    Result result;
    result.markup = std::move(pass.out_);
    result.dropped = pass.dropped_;
    result.boxes = pass.budget_.boxes();
    result.gridSlots = pass.budget_.gridSlots();
    result.cutAtBoxes = pass.budget_.isSpent();
    return result;
}

WebMarkupPrepass::WebMarkupPrepass(std::string_view html, const Bounds& bounds)
    : html_(html), maxTags_(bounds.maxTags), budget_(bounds.maxBoxes, bounds.maxGridSlots, bounds.boxPool) {
    out_.reserve(html.size());
}

// Text and markup in turn, until the page or its boxes end.
void WebMarkupPrepass::readPage() {
    const size_t n = html_.size();
    while (at_ < n && !budget_.isSpent()) {
        const size_t lt = html_.find('<', at_);
        if (lt == std::string_view::npos || lt + 1 >= n) {
            appendText(at_, n);
            return;
        }
        if (lt > at_) {
            appendText(at_, lt);
            if (budget_.isSpent())
                return;
            reopenFormatting();
        }
        at_ = lt;
        readMarkup();
    }
}

// What starts with the "<" at `at_`: a comment, a doctype or bogus comment, a tag, or a "<" that is text.
void WebMarkupPrepass::readMarkup() {
    if (html_.compare(at_, 4, "<!--") == 0) {
        readComment();
        return;
    }
    const bool closing = html_[at_ + 1] == '/';
    const size_t nameAt = at_ + (closing ? 2 : 1);
    if (nameAt < html_.size() && std::isalpha(static_cast<unsigned char>(html_[nameAt]))) {
        readTag(readTagName(nameAt, closing));
    } else if (html_[at_ + 1] == '!' || html_[at_ + 1] == '?' || closing) {
        readBogusComment();
    } else {
        appendText(at_, at_ + 1);
        ++at_;
    }
}

// HTML standard, parsing.html#comment-start-state
// HTML standard, parsing.html#comment-end-bang-state
// The comment states: it ends at the first "-->" or "--!>" (comment end bang state); "<!-->" and "<!--->" are whole
// comments (an abrupt closing of an empty comment).
void WebMarkupPrepass::readComment() {
    const size_t n = html_.size();
    size_t end;
    if (html_.compare(at_ + 4, 1, ">") == 0) {
        end = at_ + 5;
    } else if (html_.compare(at_ + 4, 2, "->") == 0) {
        end = at_ + 6;
    } else {
        size_t a = html_.find("-->", at_ + 4), b = html_.find("--!>", at_ + 4);
        end = std::min(a == std::string_view::npos ? n : a + 3, b == std::string_view::npos ? n : b + 4);
    }
    if (!budget_.take())
        return; // the engine makes an element of each comment
    out_.append(html_.substr(at_, end - at_));
    at_ = end;
}

// HTML standard, parsing.html#markup-declaration-open-state
// HTML standard, parsing.html#bogus-comment-state
// The markup declaration open state (doctypes) and the bogus comment state: up to the next ">", which holds no tag.
void WebMarkupPrepass::readBogusComment() {
    const size_t gt = html_.find('>', at_);
    const size_t end = gt == std::string_view::npos ? html_.size() : gt + 1;
    if (!budget_.take())
        return;
    out_.append(html_.substr(at_, end - at_));
    at_ = end;
}

// HTML standard, parsing.html#tag-name-state
// The tag name state: the name runs as the parser reads it, lower-cased; a name too long to be a known one matches
// no other.
WebMarkupPrepass::Tag WebMarkupPrepass::readTagName(size_t nameAt, bool closing) const {
    const size_t n = html_.size();
    Tag tag;
    tag.closing = closing;
    tag.start = at_;
    bool longName = false;
    size_t k = nameAt;
    while (k < n && !std::isspace(static_cast<unsigned char>(html_[k])) && html_[k] != '/' && html_[k] != '>') {
        if (tag.name.size() < 32)
            tag.name.push_back(lowerAt(k));
        else
            longName = true;
        ++k;
    }
    if (longName)
        tag.name = "\x01";
    tag.end = tagEnd(html_, k);
    return tag;
}

// A tag kept or left out by the page's bounds: past the page's tags, a table's part past its bounds, and (for a
// start tag) one that nests too deep or reopens too often.
void WebMarkupPrepass::readTag(Tag tag) {
    if (tags_ >= maxTags_ || (isTablePart(tag.name) && !keepsTablePart(tag))) {
        leaveOut(tag);
        return;
    }
    if (!budget_.take())
        return;
    if (tag.closing)
        endTag(tag);
    else
        startTag(tag);
}

// A table's part is left out inside a table too deep (and so is a table opened deeper than the bound), and where
// the page's grid has no room for it.
bool WebMarkupPrepass::keepsTablePart(Tag& tag) {
    bool leaveOut = tablesLeftOut_ > 0;
    if (tag.name == "table" && !tag.closing) {
        auto tables = std::count_if(open_.begin(), open_.end(), [](const Open& o) { return o.name == "table"; });
        // The engine lays out a table's cells again for each table around it, so nested tables cost time
        // exponential in their depth. Deeper tables lose their table, row and cell tags; their text stays.
        leaveOut = leaveOut || static_cast<size_t>(tables) >= rt::kMaxPageOpenTables;
        tablesLeftOut_ += leaveOut ? 1 : 0;
    } else if (tag.name == "table" && leaveOut) {
        --tablesLeftOut_;
    }
    return !leaveOut && fitsTableGrid(tag);
}

// A table's row group, row or cell as it grows the grid the engine makes of its table (a cell's tag rewritten with
// its spans clamped): false when the page's grid has no room for it.
bool WebMarkupPrepass::fitsTableGrid(Tag& tag) {
    const bool cell = tag.name == "td" || tag.name == "th";
    if (!cell && !isOneOf(tag.name, {"tr", "thead", "tbody", "tfoot"}))
        return true;
    if (budget_.tableIsFull())
        return false;
    if (tag.closing) {
        if (!cell)
            budget_.rowEnded();
        return true;
    }
    if (tag.name == "tr")
        return budget_.rowOpened();
    if (!cell) {
        budget_.rowEnded();
        return true;
    }
    tag.rewritten = budget_.cell(html_.substr(tag.start, tag.end - tag.start));
    return tag.rewritten.has_value();
}

// HTML standard, parsing.html#parsing-main-inbody
// An end tag: a formatting element's goes through the adoption agency algorithm; any other closes the open element
// of its name, unless an element on the way stops it (a scope's boundary, or for "any other end tag" a special one).
void WebMarkupPrepass::endTag(const Tag& tag) {
    ++tags_;
    // The parser takes a form off its open elements before it places the text it holds back, so the form's last
    // text would land after it: a comment there makes the parser place the text first.
    if (tag.name == "form" && budget_.take())
        out_ += "<!---->";
    out_.append(html_.substr(tag.start, tag.end - tag.start));
    at_ = tag.end;
    if (isFormatting(tag.name)) {
        closeFormatting(tag.name);
        return;
    }
    // "Any other end tag" (an end tag that needs its element in scope stops at the scope's boundary instead):
    // 1. Initialize node to be the current node.
    const bool byScope = endsByScope(tag.name);
    for (size_t o = open_.size(); o-- > 0;) {
        // 2. Loop: if node has the same tag name as the token, pop all the nodes up to node, including node.
        if (open_[o].name == tag.name) {
            closeTo(o);
            return;
        }
        // 3. Otherwise, if node is in the special category, ignore the token.
        if (byScope ? isScopeBoundary(open_[o].name, tag.name) : !open_[o].formatting && !isPhrasing(open_[o].name))
            return;
        // 4. Set node to the previous entry in the stack of open elements; return to the step labeled loop.
    }
}

// HTML standard, parsing.html#parsing-main-inbody
// A start tag: it closes what its steps close, reopens the formatting elements, and nests unless it is void, too
// deep or one formatting element too many. The in-body start tags' steps, in the order they take:
void WebMarkupPrepass::startTag(const Tag& tag) {
    const std::string& name = tag.name;
    // 1. "If the stack of open elements has a p element in button scope, then close a p element."
    if (paragraphsOpen_ > 0 && closesParagraph(name))
        closeParagraph();
    // 2. "Reconstruct the active formatting elements, if any."
    if (!keepsFormattingClosed(name))
        reopenFormatting();
    // 3. A start tag "a" ends a link still among the active formatting elements.
    if (name == "a") {
        // The in-body insertion mode, a start tag "a": a link still among the active formatting elements is ended
        // first (the adoption agency algorithm).
        for (size_t a = active_.size(); a-- > 0 && !active_[a].name.empty();)
            if (active_[a].name == "a") {
                closeFormatting(name);
                break;
            }
    }
    // 4. "li", "dd, dt", "option", "tr", "td, th" and the like close an open element of their kind.
    if (closesItsKind(name))
        closeOpenOfItsKind(name);
    // 5. "Insert an HTML element for the token." A "/>" closes only a void element (and one of drawings and formulas,
    // counted open all the same); start tags "html" and "body" in body only add their attributes to the open ones, and
    // "head" is ignored.
    const bool nests = !isVoid(name) && name != "html" && name != "head" && name != "body";
    const bool formatting = isFormatting(name);
    // Deeper, start tags are dropped (their text stays): the parser checks the open elements for every tag, so
    // unbounded nesting would make a page's parse quadratic. The list of active formatting elements, which only the
    // "Noah's Ark" clause bounds (at three alike), is reopened whole after every block that closes its elements.
    if ((nests && open_.size() >= rt::kMaxPageNestingElements) ||
        (formatting && activeFormatting() >= rt::kMaxPageOpenFormattingElements)) {
        leaveOut(tag); // what it holds stays in its parent
        return;
    }
    ++tags_;
    if (tag.rewritten)
        out_.append(*tag.rewritten);
    else
        out_.append(html_.substr(tag.start, tag.end - tag.start));
    at_ = tag.end;
    if (!nests)
        return;
    open_.push_back({name, formatting});
    paragraphsOpen_ += name == "p" ? 1 : 0;
    if (name == "table")
        budget_.tableOpened();
    // 6. "Push onto the list of active formatting elements that element", or "insert a marker" after it.
    if (formatting)
        active_.push_back({name, true});
    else if (isFormattingBoundary(name))
        active_.push_back({std::string(), true});
    // 7. "Switch the tokenizer to" the PLAINTEXT, RAWTEXT, RCDATA or script data state.
    if (name == "plaintext") {
        // The in-body insertion mode, a start tag "plaintext": the tokenizer reads the rest as text.
        appendText(at_, html_.size());
        at_ = html_.size();
    } else if (isRawText(name)) {
        readRawText(name);
    }
}

// HTML standard, parsing.html#close-a-p-element
// "If the stack of open elements has a p element in button scope, then close a p element."
void WebMarkupPrepass::closeParagraph() {
    for (size_t o = open_.size(); o-- > 0;) {
        // 1-3. Generate implied end tags except for p, then "pop elements from the stack of open elements until a p
        // element has been popped".
        if (open_[o].name == "p") {
            closeTo(o);
            return;
        }
        if (isScopeBoundary(open_[o].name, "p"))
            return;
    }
}

// HTML standard, parsing.html#parsing-main-inbody
// An open element of the start tag's kind is closed first, looking past formatting elements and paragraphs only.
// As the steps of a start tag "li" have it (and "dd, dt" alike):
void WebMarkupPrepass::closeOpenOfItsKind(const std::string& name) {
    // 2. Initialize node to be the current node.
    for (size_t o = open_.size(); o-- > 0;) {
        // 3. Loop: if node is of the tag's kind, pop elements until it has been popped; jump to done.
        if (open_[o].name == name) {
            closeTo(o);
            return;
        }
        // 4. If node is in the special category, but is not an address, div, or p element, jump to done (counted
        // here as anything but formatting and p, which stops sooner and so closes less).
        if (!open_[o].formatting && open_[o].name != "p")
            return;
        // 5. Otherwise, set node to the previous entry in the stack of open elements and return to loop.
    }
}

// HTML standard, parsing.html#generic-raw-text-element-parsing-algorithm
// Raw text up to its own end tag: nothing in it is a tag.
void WebMarkupPrepass::readRawText(const std::string& name) {
    const size_t n = html_.size();
    const std::string close = "</" + name;
    size_t stop = at_;
    for (;;) {
        stop = html_.find("</", stop);
        if (stop == std::string_view::npos || stop + close.size() > n) {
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
        out_.append(html_.substr(at_, stop - at_));
    else
        appendText(at_, stop);
    at_ = stop;
}

// Text up to `end`, as far as the boxes last.
void WebMarkupPrepass::appendText(size_t from, size_t end) {
    const std::string_view text = html_.substr(from, end - from);
    out_.append(text.substr(0, budget_.takeText(text)));
}

void WebMarkupPrepass::leaveOut(const Tag& tag) {
    ++dropped_;
    at_ = tag.end;
}

// HTML standard, parsing.html#reconstruct-the-active-formatting-elements
// "Reconstruct the active formatting elements": the parser reopens the formatting elements closed by another's
// end, which count again, as elements and depth.
void WebMarkupPrepass::reopenFormatting() {
    // 1-6. Rewind from the last entry to the last marker or the last entry still open. Rewinding to the marker and
    // skipping the open ones reopens every entry the parser does, and perhaps more.
    size_t from = active_.size();
    while (from > 0 && !active_[from - 1].name.empty())
        --from;
    // 7-10. Advance and create: each entry after it is inserted again as a new element.
    for (size_t k = from; k < active_.size(); ++k) {
        if (active_[k].open)
            continue;
        active_[k].open = true;
        open_.push_back({active_[k].name, true});
        ++tags_;
    }
}

// Closes open elements from the top down to `at`, and what they leave of the formatting ones.
void WebMarkupPrepass::closeTo(size_t at) {
    while (open_.size() > at) {
        Open gone = std::move(open_.back());
        open_.pop_back();
        paragraphsOpen_ -= gone.name == "p" ? 1 : 0;
        if (gone.name == "table")
            budget_.tableClosed();
        if (gone.formatting) {
            for (size_t k = active_.size(); k-- > 0;)
                if (active_[k].open && active_[k].name == gone.name) {
                    active_[k].open = false;
                    break;
                }
        } else if (isFormattingBoundary(gone.name)) {
            while (!active_.empty() && !active_.back().name.empty())
                active_.pop_back();
            if (!active_.empty())
                active_.pop_back();
        }
    }
}

// HTML standard, parsing.html#adoption-agency-algorithm
// A formatting element's end ("the adoption agency algorithm"): only that element closes, when in scope; what was
// opened inside it the parser keeps open or reopens.
void WebMarkupPrepass::closeFormatting(const std::string& name) {
    // 4.3. Let formattingElement be the last of the tag's name in the list of active formatting elements.
    size_t o = open_.size();
    while (o-- > 0 && open_[o].name != name && !isScopeBoundary(open_[o].name, name)) {
    }
    // 4.5. "If formattingElement is in the stack of open elements, but the element is not in scope", return.
    if (o < open_.size() && open_[o].name != name)
        return;
    // 4.8. Without a furthest block the parser pops it and all above it; with one, it moves those. Either way it is
    // closed: only it is counted closed here, which never counts fewer open.
    if (o < open_.size())
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(o));
    // 4.4 ("not in the stack of open elements") and 4.8: "remove the element from the list".
    for (size_t a = active_.size(); a-- > 0 && !active_[a].name.empty();)
        if (active_[a].name == name) {
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(a));
            break;
        }
}

size_t WebMarkupPrepass::activeFormatting() const {
    return static_cast<size_t>(
        std::count_if(active_.begin(), active_.end(), [](const Active& a) { return !a.name.empty(); }));
}

char WebMarkupPrepass::lowerAt(size_t k) const {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(html_[k])));
}

} // namespace web
