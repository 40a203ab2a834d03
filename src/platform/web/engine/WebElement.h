#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

// The engine's own header first: its element headers rely on what it declares.
#include <litehtml.h>

#include <el_anchor.h>
#include <el_body.h>
#include <el_div.h>
#include <el_font.h>
#include <el_para.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace web {

// An element of a page that behaves as the engine's own element `Base` and answers the two questions the engine
// asks of every ancestor without walking up to the page's root each time. The engine (litehtml 0.6) finds an
// inherited style property by asking each parent in turn, and the room a line has beside floats by asking each
// parent in turn up to the one that holds the floats: every element of a page nested N deep costs N of those
// steps per property and per line, which makes a deep page with many elements slow past bearing.
template <class Base> class WebElement : public Base {
public:
    explicit WebElement(const std::shared_ptr<litehtml::document>& doc) : Base(doc) {}

    // An element the page names by `tag` as one of ours, or nothing for a tag the engine makes an element of a
    // class of its own (tables, pictures, style sheets, frames).
    static std::shared_ptr<litehtml::element> make(std::string_view tag,
                                                   const std::shared_ptr<litehtml::document>& doc);

    // An inherited property as found among this element's ancestors is kept once its children ask for it: the
    // answer holds until this element's styles change, and every change of the engine's comes through the
    // calls below, which forget what was kept (and recurse, so descendants forget too).
    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override {
        int slot = inherited && !this->m_children.empty() ? kept(name) : -1;
        if (slot < 0)
            return Base::get_style_property(name, inherited, def);
        if (!memo_)
            memo_ = std::make_unique<Memo>();
        if (!(memo_->known & (1u << slot))) {
            memo_->values[size_t(slot)] = Base::get_style_property(name, true, nullptr);
            memo_->known |= 1u << slot;
        }
        const litehtml::tchar_t* value = memo_->values[size_t(slot)];
        return value ? value : def;
    }
    void apply_stylesheet(const litehtml::css& stylesheet) override {
        memo_.reset();
        Base::apply_stylesheet(stylesheet);
    }
    void refresh_styles() override {
        memo_.reset();
        Base::refresh_styles();
    }
    void parse_styles(bool is_reparse) override {
        memo_.reset();
        Base::parse_styles(is_reparse);
    }
    void add_style(const litehtml::tstring& style, const litehtml::tstring& baseurl) override {
        memo_.reset();
        Base::add_style(style, baseurl);
    }
    void parse_attributes() override {
        memo_.reset();
        Base::parse_attributes();
    }

    // A numbered list item numbers itself and its numbered siblings at once, from their parent's start, as the
    // engine's own list item (litehtml 0.6) numbers itself alone by counting every item before it: once per item,
    // which made a long list quadratic.
    int render(int x, int y, int max_width, bool second_pass) override {
        if (listItem_ && !numbered_)
            numberListItems();
        return Base::render(x, y, max_width, second_pass);
    }

    // Lines inside an element whose floats holder is one of ours and holds no float have the whole width: the
    // engine's walk up to that holder would add and take away the same offsets and end at (0, def_right).
    int get_line_left(int y) override { return floatless() ? 0 : Base::get_line_left(y); }
    int get_line_right(int y, int def_right) override {
        return floatless() ? def_right : Base::get_line_right(y, def_right);
    }
    void get_line_left_right(int y, int def_right, int& ln_left, int& ln_right) override {
        if (floatless()) {
            ln_left = 0;
            ln_right = def_right;
            return;
        }
        Base::get_line_left_right(y, def_right, ln_left, ln_right);
    }

private:
    template <class> friend class WebElement;

    // The inherited properties the engine asks for; the bit of each in Memo::known.
    static constexpr std::array<const char*, 24> kInherited = {
        "border-collapse",  "border-spacing",      "color",           "cursor",
        "direction",        "font-family",         "font-size",       "font-style",
        "font-variant",     "font-weight",         "letter-spacing",  "line-height",
        "list-style-image", "list-style-position", "list-style-type", "quotes",
        "text-align",       "text-decoration",     "text-indent",     "text-transform",
        "vertical-align",   "visibility",          "white-space",     "word-spacing"};
    static int kept(const litehtml::tchar_t* name) {
        if (!name)
            return -1;
        for (size_t i = 0; i < kInherited.size(); ++i)
            if (name[0] == kInherited[i][0] && std::strcmp(name, kInherited[i]) == 0)
                return int(i);
        return -1;
    }
    struct Memo {
        std::array<const litehtml::tchar_t*, kInherited.size()> values{};
        unsigned known = 0;
    };

    // The floats of the nearest ancestor that holds floats, when that ancestor is one of ours. Asked only while
    // laying out, once the styles that decide which elements hold floats are parsed.
    bool floatless() {
        if (this->is_floats_holder())
            return false;
        if (!holderFound_) {
            holderFound_ = true;
            for (auto el = this->parent(); el; el = el->parent()) {
                if (!el->is_floats_holder())
                    continue;
                holderFloats_ = floatsOf<litehtml::html_tag, litehtml::el_body, litehtml::el_div, litehtml::el_para,
                                         litehtml::el_anchor, litehtml::el_font>(el.get());
                break;
            }
        }
        return holderFloats_.first && holderFloats_.first->empty() && holderFloats_.second->empty();
    }
    using Floats = std::pair<const litehtml::floated_box::vector*, const litehtml::floated_box::vector*>;
    template <class... Bases> static Floats floatsOf(litehtml::element* el) {
        Floats found{nullptr, nullptr};
        (
            [&] {
                if (auto* ours = dynamic_cast<WebElement<Bases>*>(el); ours && !found.first)
                    found = {&ours->m_floats_left, &ours->m_floats_right};
            }(),
            ...);
        return found;
    }

    bool numbers() const { return this->m_list_style_type >= litehtml::list_style_type_armenian; }
    void numberListItems() {
        numbered_ = true;
        auto parent = this->parent();
        if (!numbers() || !parent)
            return;
        const char* start = parent->get_attr("start");
        long number = start ? std::strtol(start, nullptr, 10) : 1;
        for (size_t i = 0, n = parent->get_children_count(); i < n; ++i) {
            auto child = parent->get_child(int(i));
            const char* tag = child->get_tagName();
            if (!tag || std::strcmp(tag, "li") != 0)
                continue;
            if (auto* item = dynamic_cast<WebElement*>(child.get());
                item && item->listItem_ && (item == this || (!item->numbered_ && item->numbers()))) {
                item->set_attr("list_index", std::to_string(number).c_str());
                item->numbered_ = true;
            }
            ++number;
        }
    }

    mutable std::unique_ptr<Memo> memo_;
    bool listItem_ = false;
    bool numbered_ = false;
    bool holderFound_ = false;
    Floats holderFloats_{nullptr, nullptr};
};

template <class Base>
std::shared_ptr<litehtml::element> WebElement<Base>::make(std::string_view tag,
                                                          const std::shared_ptr<litehtml::document>& doc) {
    // The tags the engine (litehtml 0.6) makes elements of its own classes for; ours extend the plainer ones, and
    // stand in for its list item.
    if (tag == "body")
        return std::make_shared<WebElement<litehtml::el_body>>(doc);
    if (tag == "div")
        return std::make_shared<WebElement<litehtml::el_div>>(doc);
    if (tag == "p")
        return std::make_shared<WebElement<litehtml::el_para>>(doc);
    if (tag == "a")
        return std::make_shared<WebElement<litehtml::el_anchor>>(doc);
    if (tag == "font")
        return std::make_shared<WebElement<litehtml::el_font>>(doc);
    for (std::string_view own : {"br", "img", "table", "td", "th", "link", "title", "tr", "style", "base", "script"})
        if (tag == own)
            return nullptr;
    auto element = std::make_shared<WebElement<litehtml::html_tag>>(doc);
    element->listItem_ = tag == "li";
    return element;
}

} // namespace web
