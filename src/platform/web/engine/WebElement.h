#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

// The engine's own header first: its element headers rely on what it declares.
#include <litehtml.h>

#include <el_anchor.h>
#include <el_body.h>
#include <el_div.h>
#include <el_font.h>
#include <el_para.h>
#include <el_td.h>
#include <el_tr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>
#include <type_traits>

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
        // Before the element's own style attribute, which overrides them.
        if constexpr (std::is_same_v<Base, litehtml::html_tag>) {
            const char* tag = this->get_tagName();
            if (tag && std::strcmp(tag, "hr") == 0)
                ruleAttributes();
            if (tag && (std::strcmp(tag, "ol") == 0 || std::strcmp(tag, "ul") == 0 || std::strcmp(tag, "li") == 0))
                listTypeAttribute(tag);
        }
        if constexpr (std::is_same_v<Base, litehtml::el_td>)
            cellPadding();
        Base::parse_attributes();
    }

    // A numbered list item numbers itself and its numbered siblings at once, from their parent's start, as the
    // engine's own list item (litehtml 0.6) numbers itself alone by counting every item before it: once per item,
    // which made a long list quadratic.
    int render(int x, int y, int max_width, bool second_pass) override {
        if (listItem_ && !numbered_)
            numberListItems();
        if (listItem_)
            spellInRange();
        return Base::render(x, y, max_width, second_pass);
    }

    // A table row paints its row group's background under itself, and under collapsed borders the group's
    // borders along its edges: the engine (litehtml 0.6) paints only rows and cells, so a coloured header or
    // footer group would show its white text on white.
    void draw_background(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        if constexpr (std::is_same_v<Base, litehtml::el_tr>)
            paintGroupUnder(hdc, x, y, clip);
        Base::draw_background(hdc, x, y, clip);
    }
    void paintGroupUnder(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
        auto* group = dynamic_cast<WebElement<litehtml::html_tag>*>(this->parent().get());
        auto doc = this->get_document();
        if (!group || !doc || group->get_display() != litehtml::display_table_row_group)
            return;
        litehtml::position::vector boxes;
        this->get_inline_boxes(boxes);
        const litehtml::background* bg = group->get_background(false);
        const bool painted = bg && (bg->m_color.alpha || !bg->m_image.empty());
        const char* collapse = group->get_style_property("border-collapse", true, "separate");
        const bool collapsed = collapse && std::strcmp(collapse, "collapse") == 0;
        // The group's first and last rows, for its top and bottom borders.
        litehtml::element::ptr first, last;
        for (size_t i = 0, n = group->get_children_count(); i < n; ++i)
            if (auto row = group->get_child(int(i)); row->get_display() == litehtml::display_table_row) {
                first = first ? first : row;
                last = row;
            }
        for (auto box : boxes) {
            box.x += x;
            box.y += y;
            if (!box.does_intersect(clip))
                continue;
            if (painted) {
                litehtml::background_paint paint;
                group->init_background_paint(box, paint, bg);
                doc->container()->draw_background(hdc, paint);
            }
            if (collapsed) {
                litehtml::borders edges = group->m_css_borders;
                edges.radius = litehtml::border_radiuses();
                if (first.get() != this)
                    edges.top.width = 0;
                if (last.get() != this)
                    edges.bottom.width = 0;
                doc->container()->draw_borders(hdc, edges, box, false);
            }
        }
    }

    // A list's or item's `type`: the numbering letters in their case ("a", "A", "i", "I", "1") for an ordered
    // list or an item, a bullet's shape for an unordered one or an item. (The engine's attribute selectors ignore
    // case, so the page's sheet cannot tell "a" from "A".)
    void listTypeAttribute(const char* tag) {
        const char* type = this->get_attr("type");
        if (!type)
            return;
        const char* style = nullptr;
        if (std::strcmp(tag, "ul") != 0) {
            static constexpr std::pair<const char*, const char*> kNumberings[] = {{"1", "decimal"},
                                                                                  {"a", "lower-alpha"},
                                                                                  {"A", "upper-alpha"},
                                                                                  {"i", "lower-roman"},
                                                                                  {"I", "upper-roman"}};
            for (const auto& [name, numbering] : kNumberings)
                if (std::strcmp(type, name) == 0)
                    style = numbering;
        }
        if (std::strcmp(tag, "ol") != 0)
            for (const char* shape : {"disc", "circle", "square", "none"})
                if (strcasecmp(type, shape) == 0)
                    style = shape;
        if (style)
            this->m_style.add_property("list-style-type", style, nullptr, false, this);
    }

    // A cell's padding from its table's `cellpadding`, as browsers map it.
    void cellPadding() {
        auto el = this->parent();
        for (int up = 0; el && up < 3; ++up, el = el->parent()) {
            const char* tag = el->get_tagName();
            if (!tag || std::strcmp(tag, "table") != 0)
                continue;
            if (auto padding = integerAttribute(el->get_attr("cellpadding")); padding && *padding >= 0) {
                std::string value = std::to_string(std::min<long long>(*padding, 1000)) + "px";
                for (const char* side : {"padding-top", "padding-right", "padding-bottom", "padding-left"})
                    this->m_style.add_property(side, value.c_str(), nullptr, false, this);
            }
            return;
        }
    }

    // A rule's own attributes, as browsers map them to styles: `width`, `size` (its height with the borders),
    // `color` and `noshade` (solid), `align`.
    void ruleAttributes() {
        auto style = [this](const char* name, const std::string& value) {
            this->m_style.add_property(name, value.c_str(), nullptr, false, this);
        };
        auto number = [](const char* text) { return text ? integerAttribute(text) : std::nullopt; };
        const char* width = this->get_attr("width");
        if (auto n = number(width); n && *n > 0)
            style("width", std::to_string(*n) + (std::strchr(width, '%') ? "%" : "px"));
        if (auto size = number(this->get_attr("size")); size && *size > 0) {
            if (*size == 1)
                style("border-bottom-width", "0");
            else
                style("height", std::to_string(std::min<long long>(*size, 1000) - 2) + "px");
        }
        std::string color;
        for (const char* c = this->get_attr("color", ""); *c && color.size() < 32; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '#')
                color += *c;
        bool noshade = this->get_attr("noshade") != nullptr;
        if (!color.empty() || noshade) {
            color = color.empty() ? "gray" : color;
            style("border-style", "solid");
            style("border-color", color);
            style("background-color", color);
        }
        if (const char* align = this->get_attr("align")) {
            bool left = strcasecmp(align, "left") == 0, right = strcasecmp(align, "right") == 0;
            if (left || right) {
                style("margin-left", left ? "0" : "auto");
                style("margin-right", right ? "0" : "auto");
            }
        }
    }

    // A numbered list item's marker as the engine spells and draws it ("iv."), or empty where it leaves the
    // spelling to the page's container or draws a bullet.
    std::string spelledMarker() {
        if (!listItem_ || !numbered_ || !numbers())
            return {};
        std::string text = this->get_list_marker_text(std::atoi(this->get_attr("list_index", "1")));
        return text.empty() ? text : text + ".";
    }
    litehtml::list_style_type listStyleType() const { return this->m_list_style_type; }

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
    // An HTML integer attribute (`start`, `value`): leading blanks, a sign and digits, the rest ignored; kept
    // within a 32-bit integer as browsers keep it. Nothing when the attribute holds no number.
    static std::optional<long long> integerAttribute(const char* text) {
        if (!text)
            return std::nullopt;
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\f' || *text == '\r')
            ++text;
        bool negative = *text == '-';
        if (*text == '-' || *text == '+')
            ++text;
        if (*text < '0' || *text > '9')
            return std::nullopt;
        long long number = 0;
        for (; *text >= '0' && *text <= '9'; ++text)
            number = std::min<long long>(number * 10 + (*text - '0'), 1LL << 32);
        number = negative ? -number : number;
        return std::clamp<long long>(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    }
    // A numbered list item numbers itself and its numbered siblings at once: from their parent's `start` (by
    // default 1, or the number of items of a `reversed` list), counting down in a reversed list, and from an
    // item's own `value` on.
    void numberListItems() {
        numbered_ = true;
        auto parent = this->parent();
        if (!numbers() || !parent)
            return;
        size_t count = parent->get_children_count();
        bool reversed = parent->get_attr("reversed") != nullptr;
        long long items = 0;
        if (reversed)
            for (size_t i = 0; i < count; ++i)
                if (const char* tag = parent->get_child(int(i))->get_tagName(); tag && std::strcmp(tag, "li") == 0)
                    ++items;
        long long number = integerAttribute(parent->get_attr("start")).value_or(reversed ? items : 1);
        for (size_t i = 0; i < count; ++i) {
            auto child = parent->get_child(int(i));
            const char* tag = child->get_tagName();
            if (!tag || std::strcmp(tag, "li") != 0)
                continue;
            number = integerAttribute(child->get_attr("value")).value_or(number);
            if (auto* item = dynamic_cast<WebElement*>(child.get());
                item && item->listItem_ && (item == this || (!item->numbered_ && item->numbers()))) {
                item->set_attr("list_index", std::to_string(number).c_str());
                item->numbered_ = true;
            }
            number = std::clamp<long long>(number + (reversed ? -1 : 1), std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
        }
    }
    // A number past what its list style can spell is written in decimals, as browsers write it: Roman numerals
    // stop at 3999 (the engine would write one "M" per thousand), letters at 1. Asked before every layout, as the
    // style is parsed again at times.
    void spellInRange() {
        using litehtml::list_style_type;
        list_style_type& type = this->m_list_style_type;
        if (!numbered_ || !numbers())
            return;
        long long index = integerAttribute(this->get_attr("list_index")).value_or(1);
        bool roman = type == litehtml::list_style_type_lower_roman || type == litehtml::list_style_type_upper_roman;
        if ((roman && (index < 1 || index > 3999)) || index < 1)
            type = litehtml::list_style_type_decimal;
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
    // The tags the engine (litehtml 0.6) makes elements of its own classes for; ours extend the plainer ones,
    // its table rows and cells, and stand in for its list item.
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
    if (tag == "tr")
        return std::make_shared<WebElement<litehtml::el_tr>>(doc);
    if (tag == "td" || tag == "th")
        return std::make_shared<WebElement<litehtml::el_td>>(doc);
    for (std::string_view own : {"br", "img", "table", "link", "title", "style", "base", "script"})
        if (tag == own)
            return nullptr;
    auto element = std::make_shared<WebElement<litehtml::html_tag>>(doc);
    element->listItem_ = tag == "li";
    return element;
}

} // namespace web
