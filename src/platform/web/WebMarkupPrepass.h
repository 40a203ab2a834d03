#pragma once

#include "platform/rt/Limits.h"
#include "platform/web/WebBoxBudget.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// The markup pre-pass: a page's markup before the parser reads it, with the tags the parser would nest too deep,
// reopen too often or that go beyond the page's tags left out (their text stays), and what the engine will build of
// it counted: the page ends where its boxes run out, a table's cells clamp their spans, and a table's rows and cells
// past the grid's bound are left out. It follows the parser's open elements conservatively: an element counts as
// open until its own end tag (or a like one right after it) closes it, so the parser never nests deeper than
// counted. Raw text (scripts, styles) and comments are copied as they are.
class WebMarkupPrepass {
public:
    struct Bounds {
        size_t maxTags = rt::kMaxPageTags;
        size_t maxBoxes = rt::kMaxPageBoxes;
        size_t maxGridSlots = rt::kMaxPageGridSlots;
        // Pages laid out at once share it: boxes are taken from it as they are counted, the rest given back.
        std::atomic<size_t>* boxPool = nullptr;
    };
    struct Result {
        std::string markup;
        size_t dropped = 0; // tags left out
        size_t boxes = 0;
        size_t gridSlots = 0;
        bool cutAtBoxes = false; // the page's end was left out for its boxes
    };
    static Result run(std::string_view html, const Bounds& bounds);

private:
    // An element the parser holds open, as counted here.
    struct Open {
        std::string name;
        bool formatting = false;
    };
    // An entry of the parser's list of active formatting elements.
    struct Active {
        std::string name; // empty for a boundary's mark
        bool open = true; // still among the open elements; otherwise reopened at the next tag or text
    };
    // A tag as the parser reads it: its name lower-cased, up to where it ends (past its ">").
    struct Tag {
        std::string name;
        bool closing = false;
        size_t start = 0;
        size_t end = 0;
        std::optional<std::string> rewritten; // a cell's tag with its spans clamped
    };

    WebMarkupPrepass(std::string_view html, const Bounds& bounds);

    void readPage();
    void readMarkup();
    void readComment();
    void readBogusComment();
    Tag readTagName(size_t nameAt, bool closing) const;
    void readTag(Tag tag);
    bool keepsTablePart(Tag& tag);
    bool fitsTableGrid(Tag& tag);
    void endTag(const Tag& tag);
    void startTag(const Tag& tag);
    void closeParagraph();
    void closeOpenOfItsKind(const std::string& name);
    void readRawText(const std::string& name);

    void appendText(size_t from, size_t end);
    void leaveOut(const Tag& tag);
    void reopenFormatting();
    void closeTo(size_t at);
    void closeFormatting(const std::string& name);
    size_t activeFormatting() const;
    char lowerAt(size_t k) const;

    std::string_view html_;
    size_t maxTags_;
    WebBoxBudget budget_;
    std::string out_;
    size_t at_ = 0; // where reading goes on
    std::vector<Open> open_;
    std::vector<Active> active_;
    size_t tags_ = 0;
    size_t dropped_ = 0;
    size_t tablesLeftOut_ = 0; // tables too deep, still open: their parts are left out as well
    // Paragraphs among the open elements: without one, a block's start has none to close and need not look through
    // every open element for it (which made a deep page's pass quadratic).
    size_t paragraphsOpen_ = 0;
};

} // namespace web
