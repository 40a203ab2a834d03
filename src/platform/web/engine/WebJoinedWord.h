#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

#include <litehtml.h>

#include <el_text.h>

#include <memory>
#include <string>
#include <vector>

namespace web {

// One part of a word made of the runs of several inline elements where no line may break between them (`注`
// closing a <font>, then the `，` after it). The engine (litehtml 0.6) may break a line before any of its words, so
// the word's first part asks for the room of the whole word and the parts after it for none: the line breaks
// before the word or not at all within it. Once the line is laid out, each part takes its own place and width
// back. Every part stays in the element it was parsed in, so its font, colour, line height, box, visibility and
// link are that element's.
class WebJoinedWord : public litehtml::el_text {
public:
    // Joins the words the parser put in different inline elements of one line wherever the line breaking rules
    // allow no break between them. Call after parsing, before laying out; gives each joined word's first part.
    static std::vector<std::weak_ptr<WebJoinedWord>> joinAcrossElements(const litehtml::element::ptr& root);
    // After each layout of the page, on a first part: it and the parts after it on its line take their places.
    void placeParts();

    WebJoinedWord(const std::string& text, const std::shared_ptr<litehtml::document>& doc);

protected:
    void get_content_size(litehtml::size& sz, int max_width) override;

private:
    bool first_ = false;
    std::vector<std::weak_ptr<WebJoinedWord>> next_; // on a first part: the parts after it, in order
};

} // namespace web
