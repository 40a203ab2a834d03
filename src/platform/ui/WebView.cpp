/*
 * Turns a web page into plain text shown in a label inside a scroll view. A load from start() or
 * loadHTMLString() first stops the previous one and asks the delegate. It then posts a step to the
 * main loop, where didStartLoad is reported and either the HTTP task runs or the string is used at
 * once; finishWith() or fail() ends it. Every posted step and task callback holds the view weakly
 * and carries the generation_ it was made under, so stopLoading(), a newer load or the view going
 * away turns stale steps into no-ops. extractTitle() and extractText() are pure string helpers
 * that share the entity decoder.
 */
#include "platform/ui/WebView.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/URLCache.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ui {

namespace {
// Lowers byte by byte, so the result has the same length as the input and positions found in it
// index the original.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Encodes a code point as one to four UTF-8 bytes; zero, values past U+10FFFF and surrogate halves
// produce no output. Example: 0xE9 is below 0x800, so it becomes 0xC3 0xA9.
void appendUtf8(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes character references; unknown ones stay as written.
std::string decodeEntities(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        // A reference must end in a semicolon within ten characters of the ampersand; otherwise
        // the ampersand is kept as text and scanning resumes after it.
        size_t semi = s.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            out.push_back('&');
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        if (!name.empty() && name[0] == '#') {
            bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            char* end = nullptr;
            // A numeric reference must be digits all the way to the semicolon, so end lands on the
            // terminator: '&#65;' yields 'A', while '&#6x;' falls through to the named table and,
            // unmatched there, stays literal.
            unsigned long cp = std::strtoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
            if (end && *end == 0) {
                appendUtf8(out, cp);
                i = semi;
                continue;
            }
        }
        static const std::pair<const char*, const char*> named[] = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}, {"#39", "'"}};
        bool found = false;
        for (auto& [n, v] : named)
            if (name == n) {
                out += v;
                found = true;
                break;
            }
        if (found)
            i = semi;
        else
            out.push_back('&');
    }
    return out;
}

// Tags whose opening or closing starts a new line in the extracted text.
bool isBlockTag(const std::string& t) {
    static const char* blocks[] = {"p",  "div", "br", "li",    "tr",      "h1",      "h2",     "h3",     "h4",   "h5",
                                   "h6", "ul",  "ol", "table", "section", "article", "header", "footer", "title"};
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return t == b; });
}
} // namespace

WebView::WebView() : WebView(Rect{0, 0, 320, 480}) {}

WebView::WebView(const Rect& frame) : View(frame) {
    // The scroll view fills the frame and the label is its only content; neither is attached here.
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, frame.width(), frame.height()});
    scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    page_ = std::make_shared<Label>();
    // Zero lines lets the label wrap to as many lines as the text needs, which layoutSubviews
    // measures.
    page_->setNumberOfLines(0);
    page_->setFont(Font::systemFont(16));
    setBackgroundColor(Color::white());
}

WebView::~WebView() {
    // Cancelling here stops the network work; the task's callback holds the view only weakly and
    // would find it gone anyway.
    if (task_)
        task_->cancel();
}

std::shared_ptr<ScrollView> WebView::scrollView() {
    attachParts();
    return scroll_;
}

void WebView::attachParts() {
    // Adding subviews needs the view to be owned by a shared_ptr, which is not yet so in the
    // constructor; until then this returns, and scrollView() or the next layout attaches the
    // parts.
    if (weak_from_this().expired())
        return;
    // Each check makes repeated calls cheap and re-adds a part that was removed elsewhere.
    if (scroll_->superview().get() != this)
        addSubview(scroll_);
    if (page_->superview() != scroll_)
        scroll_->addSubview(page_);
}

void WebView::layoutSubviews() {
    attachParts();
    scroll_->setFrame(bounds());
    // The text sits in an 8-point margin: a 320-wide view gives a 304-wide label at (8, 8) and a
    // content size of 320 by the label's height plus 16; a view narrower than 16 gives a
    // zero-width label.
    double w = std::max(0.0, width() - 16);
    double h = text_.empty() ? 0 : page_->heightForWidth(w);
    page_->setFrame({8, 8, w, h});
    scroll_->setContentSize({width(), h + 16});
}

// Loading.

void WebView::stopLoading() {
    // Bumping the generation is what silences steps already posted for the old load; cancelling
    // the task alone would leave a queued didStartLoad step to run.
    ++generation_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    loading_ = false;
}

void WebView::start(const std::string& url, WebNavigationType type) {
    // The previous load stops before the delegate is asked, so a refused request still ends
    // whatever was loading.
    stopLoading();
    if (auto d = delegate_.lock(); d && !d->shouldStartLoadWithRequest(*this, url, type))
        return;
    url_ = url;
    fromString_ = false;
    loading_ = true;
    unsigned generation = generation_;
    // The posted step holds the view weakly plus this load's generation; both are checked when it
    // runs, since the view can be freed or reloaded before the main loop reaches it.
    std::weak_ptr<View> weak = sharedView();
    rt::postToMain([weak, generation, url] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation)
            return;
        if (auto d = self->delegate_.lock())
            d->webViewDidStartLoad(*self);
        if (self->generation_ != generation)
            return; // the delegate stopped or replaced the load
        // An unsupported scheme fails only after didStartLoad, so the delegate sees a start before
        // the failure.
        if (!net::HttpTask::isSupportedUrl(url)) {
            self->fail("unsupported URL: only http and https pages load");
            return;
        }
        self->task_ = net::HttpTask::get(url, kTimeout, [weak, generation](const net::HttpTask::Result& r) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            // A cancelled result comes from stopLoading or the destructor, which report nothing,
            // so it is dropped rather than reported as a failure.
            if (!self || self->generation_ != generation || r.cancelled())
                return;
            self->task_.reset();
            if (!r.ok()) {
                self->fail(r.errorText);
                return;
            }
            // The body is cached and shown under r.url, which currentURL() then reports as the
            // final address.
            URLCache::shared().storeResponse(r.url, r.body);
            self->finishWith(r.body, r.url);
        });
    });
}

void WebView::loadRequest(const std::string& url) {
    start(url, WebNavigationType::Other);
}

void WebView::followLink(const std::string& url) {
    start(url, WebNavigationType::LinkClicked);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    stopLoading();
    // With no base address the delegate is asked about about:blank, yet url_ stays empty.
    if (auto d = delegate_.lock();
        d && !d->shouldStartLoadWithRequest(*this, baseURL.empty() ? "about:blank" : baseURL, WebNavigationType::Other))
        return;
    url_ = baseURL;
    fromString_ = true;
    // The string is kept so reload() can show it again without a network request.
    pendingHTML_ = html;
    loading_ = true;
    unsigned generation = generation_;
    std::weak_ptr<View> weak = sharedView();
    rt::postToMain([weak, generation, html, baseURL] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation)
            return;
        if (auto d = self->delegate_.lock())
            d->webViewDidStartLoad(*self);
        // finishWith runs in the same step as didStartLoad unless the delegate started or stopped
        // another load from that callback.
        if (self->generation_ == generation)
            self->finishWith(html, baseURL);
    });
}

void WebView::reload() {
    // A view loaded from a string replays that string; one loaded from the network refetches url_,
    // by then the final address; one that never loaded does nothing.
    if (fromString_)
        loadHTMLString(pendingHTML_, url_);
    else if (!url_.empty())
        start(url_, WebNavigationType::Reload);
}

void WebView::finishWith(const std::string& html, const std::string& finalURL) {
    loading_ = false;
    html_ = html;
    // An empty final address keeps url_ as it was.
    if (!finalURL.empty())
        url_ = finalURL;
    title_ = extractTitle(html);
    text_ = extractText(html);
    page_->setText(text_);
    // The label's height depends on the new text, so layout must run again to size it and the
    // scroll content.
    setNeedsLayout();
    if (auto d = delegate_.lock())
        d->webViewDidFinishLoad(*this);
}

void WebView::fail(const std::string& error) {
    // The page shown before stays, along with its title, text and html.
    loading_ = false;
    if (auto d = delegate_.lock())
        d->didFailLoadWithError(*this, error);
}

// Reading HTML.

std::string WebView::extractTitle(const std::string& html) {
    // Tags are found case-insensitively in the lowered copy, and the slice is cut from the
    // original so the title keeps its case.
    std::string low = lower(html);
    size_t open = low.find("<title");
    if (open == std::string::npos)
        return {};
    size_t start = low.find('>', open);
    // Without a '>' after '<title' the search still runs from the tag's start, and the check below
    // then returns empty.
    size_t end = low.find("</title", start == std::string::npos ? open : start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::string raw = decodeEntities(html.substr(start + 1, end - start - 1));
    std::string out;
    bool space = false;
    // Runs of blanks collapse to one space and blanks at either end are dropped: '  My   Page  '
    // gives 'My Page'.
    for (char c : raw) {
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

std::string WebView::extractText(const std::string& html) {
    std::string out;
    bool pendingSpace = false, pendingBreak = false;
    // Whitespace only sets flags, written before the next visible character, and a pending break
    // wins over a pending space. Nothing is written before the first character, so leading blanks
    // and breaks vanish and trailing ones are never written. Example: '<p>a</p> <p>b</p>' gives
    // 'a', a newline, then 'b'.
    auto emit = [&](const std::string& chunk) {
        for (char c : chunk) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                pendingSpace = true;
                continue;
            }
            if (!out.empty()) {
                if (pendingBreak)
                    out.push_back('\n');
                else if (pendingSpace)
                    out.push_back(' ');
            }
            pendingBreak = pendingSpace = false;
            out.push_back(c);
        }
    };
    const std::string low = lower(html);
    size_t i = 0;
    std::string textRun;
    while (i < html.size()) {
        if (html[i] != '<') {
            textRun.push_back(html[i++]);
            continue;
        }
        // Text between two tags is decoded as one run, so a reference split by a tag is not
        // joined.
        emit(decodeEntities(textRun));
        textRun.clear();
        // Comments are skipped whole; an unclosed one swallows the rest of the document.
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        size_t close = html.find('>', i);
        // An unterminated tag ends the scan, and the text after its '<' is dropped.
        if (close == std::string::npos)
            break;
        std::string tag = html.substr(i + 1, close - i - 1);
        bool closing = !tag.empty() && tag[0] == '/';
        std::string name;
        // The name is the lowered letters and digits after any slash, so '<BR/>' gives 'br' and
        // '<!doctype html>' gives an empty name.
        for (size_t k = closing ? 1 : 0; k < tag.size() && std::isalnum(static_cast<unsigned char>(tag[k])); ++k)
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(tag[k]))));
        i = close + 1;
        // Scripts, styles and the head's title are not page text.
        if (!closing && (name == "script" || name == "style" || name == "title")) {
            // The closing tag is searched in the lowered copy so '</SCRIPT>' ends '<script>'; if
            // its '>' is missing, npos plus one wraps to zero, which the check below turns into
            // the end of input.
            size_t end = low.find("</" + name, i);
            i = end == std::string::npos ? html.size() : html.find('>', end) + 1;
            if (i == 0)
                i = html.size();
            continue;
        }
        // Opening and closing block tags both set a break.
        if (isBlockTag(name))
            pendingBreak = true;
    }
    emit(decodeEntities(textRun));
    return out;
}

} // namespace ui
