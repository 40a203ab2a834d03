#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

#include <litehtml.h>

#include <el_text.h>

#include <memory>
#include <string>
#include <vector>

namespace web {

// One word made of the runs of several inline elements where no line may break between them (`注` closing a
// <font>, then the `，` after it). The engine (litehtml 0.6) may break a line between any two of its words and
// keeps each word in one element, so such runs are laid out as this one word, each part drawn in the font and
// colour of the element it came from.
class WebJoinedWord : public litehtml::el_text {
public:
    struct Part {
        std::string text;
        std::weak_ptr<litehtml::element> origin; // the element the part was parsed in
        int width = 0;
    };

    // Joins the words the parser put in different inline elements of one line wherever the line breaking rules
    // allow no break between them. Call after parsing, before laying out.
    static void joinAcrossElements(const litehtml::element::ptr& root);

    WebJoinedWord(std::vector<Part> parts, const std::string& text, const std::shared_ptr<litehtml::document>& doc);

    void parse_styles(bool is_reparse) override;
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

private:
    std::vector<Part> parts_;
};

} // namespace web
