#include "platform/web/engine/WebJoinedWord.h"

#include "platform/web/WebLineBreaks.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace web {

namespace {

// A word joined from more parts than this may break after them, as a long word is cut: a page of many tiny
// elements could make one word of all of them.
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

std::vector<std::weak_ptr<WebJoinedWord>> WebJoinedWord::joinAcrossElements(const litehtml::element::ptr& root) {
    std::vector<std::weak_ptr<WebJoinedWord>> firsts;
    if (!root)
        return firsts;
    auto runs = wordsToJoin(root);
    if (runs.empty())
        return firsts;
    // Each part takes the place of the word it was among its element's children, which are rewritten in one pass
    // each, however many of their words are joined: a paragraph may hold very many.
    std::unordered_map<const litehtml::element*, std::shared_ptr<WebJoinedWord>> replacing;
    std::unordered_map<const litehtml::element*, litehtml::element::ptr> parents;
    std::vector<std::shared_ptr<WebJoinedWord>> parts;
    for (const auto& run : runs) {
        auto doc = run.front()->get_document();
        if (!doc)
            continue;
        std::shared_ptr<WebJoinedWord> first;
        for (const auto& word : run) {
            auto parent = word->parent();
            if (!parent)
                continue;
            std::string text;
            word->get_text(text);
            auto part = std::make_shared<WebJoinedWord>(text, doc);
            if (!first) {
                first = part;
                first->first_ = true;
            } else {
                first->next_.push_back(part);
            }
            replacing[word.get()] = part;
            parents[parent.get()] = parent;
            parts.push_back(std::move(part));
        }
        if (first && !first->next_.empty())
            firsts.push_back(first);
    }
    for (auto& [key, parent] : parents) {
        auto tag = std::dynamic_pointer_cast<litehtml::html_tag>(parent);
        if (!tag)
            continue;
        for (auto& child : tag->children()) {
            auto it = replacing.find(child.get());
            if (it == replacing.end())
                continue;
            child->parent(nullptr);
            it->second->parent(parent);
            child = it->second;
        }
    }
    for (const auto& part : parts)
        part->parse_styles(false);
    return firsts;
}

WebJoinedWord::WebJoinedWord(const std::string& text, const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_text(text.c_str(), doc) {}

void WebJoinedWord::get_content_size(litehtml::size& sz, int max_width) {
    litehtml::el_text::get_content_size(sz, max_width);
    if (!first_) {
        sz.width = 0;
        return;
    }
    for (const auto& next : next_)
        if (auto part = next.lock())
            sz.width += part->m_size.width;
    // A word wider than its line takes the line and no more, so its parts still follow on it (it overflows, as
    // one word would).
    if (max_width > 0)
        sz.width = std::min(sz.width, max_width);
}

void WebJoinedWord::placeParts() {
    // The room the first part took holds the whole word; what the engine put between the parts (an element's
    // padding, border or margin at its edge) stays between them.
    int reserved = m_pos.width;
    m_pos.width = m_size.width;
    int before = m_size.width;
    for (const auto& next : next_) {
        auto part = next.lock();
        if (!part)
            continue;
        if (part->m_box != m_box) {
            // Past the line's end after all (a word wider than its line): the part keeps its own room there.
            part->m_pos.width = part->m_size.width;
            continue;
        }
        part->m_pos.x += before - reserved;
        part->m_pos.width = part->m_size.width;
        before += part->m_size.width;
    }
}

} // namespace web
