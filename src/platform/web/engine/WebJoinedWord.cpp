#include "platform/web/engine/WebJoinedWord.h"

#include "platform/web/WebLineBreaks.h"

#include <unordered_map>
#include <utility>

namespace web {

namespace {

// A word joined from more parts than this may break after them, as a long word is cut: drawn, each part is a text
// of its own, and a page of many tiny elements could make one word of all of them.
constexpr size_t kMostParts = 48;

// The words of a paragraph that no line may break between, in runs of two or more, in the page's order.
std::vector<std::vector<litehtml::element::ptr>> wordsToJoin(const litehtml::element::ptr& root) {
    std::vector<std::vector<litehtml::element::ptr>> runs;
    litehtml::element::ptr last; // the word before, when nothing but inline elements' edges lies between
    auto word = [&](const litehtml::element::ptr& el) {
        if (!dynamic_cast<litehtml::el_text*>(el.get()) || el->is_white_space() ||
            el->get_display() != litehtml::display_inline_text) {
            last = nullptr;
            return;
        }
        if (last && last->parent() != el->parent()) {
            std::string before, after;
            last->get_text(before);
            el->get_text(after);
            // Words of one element came from one split, which already broke them where it may; a changed case
            // would change the parts' widths.
            const char* transform = el->get_style_property("text-transform", true, "none");
            const char* lastTransform = last->get_style_property("text-transform", true, "none");
            bool plain = std::string_view(transform ? transform : "none") == "none" &&
                         std::string_view(lastTransform ? lastTransform : "none") == "none";
            if (plain && !mayBreakBetween(before, after)) {
                if (runs.empty() || runs.back().back() != last)
                    runs.push_back({last, el});
                else if (runs.back().size() < kMostParts)
                    runs.back().push_back(el);
            }
        }
        last = el;
    };
    // Without recursion: a hostile page may nest as deep as the parser lets it.
    struct Step {
        litehtml::element::ptr element;
        size_t next = 0;
    };
    std::vector<Step> open{{root}};
    while (!open.empty()) {
        Step& top = open.back();
        const bool inlineBox = top.element->get_display() == litehtml::display_inline;
        if (top.next == 0 && !inlineBox)
            last = nullptr; // a block's edge breaks the line anyway
        if (top.next < top.element->get_children_count()) {
            litehtml::element::ptr child = top.element->get_child(static_cast<int>(top.next++));
            if (!child || child->get_display() == litehtml::display_none)
                continue;
            if (child->get_children_count() == 0)
                word(child);
            else
                open.push_back({std::move(child)});
            continue;
        }
        if (!inlineBox)
            last = nullptr;
        open.pop_back();
    }
    return runs;
}

} // namespace

void WebJoinedWord::joinAcrossElements(const litehtml::element::ptr& root) {
    if (!root)
        return;
    auto runs = wordsToJoin(root);
    if (runs.empty())
        return;
    // Each element's children are rewritten in one pass, however many of its words are joined: a paragraph
    // may hold very many.
    struct Edits {
        litehtml::element::ptr parent;
        std::unordered_map<const litehtml::element*, litehtml::element::ptr> replaced; // null: taken out
    };
    std::unordered_map<const litehtml::element*, Edits> edits;
    std::vector<std::shared_ptr<WebJoinedWord>> joined;
    for (const auto& run : runs) {
        std::vector<Part> parts;
        std::string text;
        for (const auto& word : run) {
            Part part;
            word->get_text(part.text);
            part.origin = word->parent();
            text += part.text;
            parts.push_back(std::move(part));
        }
        auto doc = run.front()->get_document();
        auto parent = run.front()->parent();
        if (!doc || !parent)
            continue;
        auto one = std::make_shared<WebJoinedWord>(std::move(parts), text, doc);
        for (size_t k = 0; k < run.size(); ++k) {
            auto from = run[k]->parent();
            Edits& e = edits[from.get()];
            e.parent = from;
            e.replaced[run[k].get()] = k == 0 ? litehtml::element::ptr(one) : nullptr;
        }
        one->parent(parent);
        joined.push_back(std::move(one));
    }
    for (auto& [key, e] : edits) {
        auto tag = std::dynamic_pointer_cast<litehtml::html_tag>(e.parent);
        if (!tag)
            continue;
        litehtml::elements_vector kept;
        kept.reserve(tag->children().size());
        for (auto& child : tag->children()) {
            auto it = e.replaced.find(child.get());
            if (it == e.replaced.end()) {
                kept.push_back(std::move(child));
                continue;
            }
            child->parent(nullptr);
            if (it->second)
                kept.push_back(it->second);
        }
        tag->children().swap(kept);
    }
    for (const auto& one : joined)
        one->parse_styles(false);
}

WebJoinedWord::WebJoinedWord(std::vector<Part> parts, const std::string& text,
                             const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_text(text.c_str(), doc), parts_(std::move(parts)) {}

void WebJoinedWord::parse_styles(bool is_reparse) {
    litehtml::el_text::parse_styles(is_reparse);
    auto doc = get_document();
    if (!doc)
        return;
    int width = 0;
    for (auto& part : parts_) {
        auto origin = part.origin.lock();
        part.width = origin ? doc->container()->text_width(part.text.c_str(), origin->get_font()) : 0;
        width += part.width;
    }
    m_size.width = width;
}

void WebJoinedWord::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    litehtml::position pos = m_pos;
    pos.x += x;
    pos.y += y;
    auto doc = get_document();
    if (!doc || !pos.does_intersect(clip))
        return;
    for (const auto& part : parts_) {
        if (auto origin = part.origin.lock()) {
            litehtml::position at = pos;
            at.width = part.width;
            doc->container()->draw_text(hdc, part.text.c_str(), origin->get_font(),
                                        origin->get_color("color", true, doc->get_def_color()), at);
        }
        pos.x += part.width;
    }
}

} // namespace web
