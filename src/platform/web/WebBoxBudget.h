#pragma once

#include "platform/rt/Limits.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// What the layout engine will build of a page, counted while the markup pre-pass reads it: the boxes (an element
// of each tag and comment, a box of each space, each word and each character a line may break after) and the
// slots of its tables' grids. The counts never fall short of what the engine makes, so a page within them costs
// no more memory than they allow, whatever its bytes. A grid slot costs a quarter of a box.
class WebBoxBudget {
public:
    // Elements the parser makes of any page: html, head and body.
    static constexpr size_t kParserElements = 3;

    static constexpr size_t kGridSlotsPerBox = 4;

    // With a pool, the boxes are taken from it as they are counted (pages laid out at once share it), at most
    // maxBoxes, and those taken and not counted go back to it at the end.
    WebBoxBudget(size_t maxBoxes, size_t maxGridSlots, std::atomic<size_t>* pool = nullptr);
    ~WebBoxBudget();
    WebBoxBudget(const WebBoxBudget&) = delete;
    WebBoxBudget& operator=(const WebBoxBudget&) = delete;

    // Takes the box of a tag or comment; false once the boxes are spent (the page is cut there).
    bool take();
    // Takes the boxes of the text's start and says how many of its bytes that is: fewer than it has when the boxes
    // run out within it (cut before a character).
    size_t takeText(std::string_view text);
    bool isSpent() const { return spent_; }
    size_t boxes() const { return boxes_; }
    size_t gridSlots() const { return gridSlots_; }

    // The pre-pass says where tables, rows and cells open and close. A table's rows times its widest row are
    // its grid; once the page's grid slots are spent, the rest of a table's rows and cells are left out.
    void tableOpened();
    void tableClosed();
    // A row ends (its end tag, a row group's tag): the next cell starts a row of its own.
    void rowEnded();
    // False when the row is left out.
    bool rowOpened();
    // The cell's start tag with its spans clamped, or nothing when the cell is left out.
    std::optional<std::string> cell(std::string_view tag);
    // Inside a table whose grid is full: its row groups, rows and cells are left out.
    bool tableIsFull() const { return !tables_.empty() && tables_.back().full; }

    // A span attribute's value as browsers read it (leading digits), clamped to [1, most].
    static long spanValue(std::string_view value, long most);

private:
    struct Table {
        size_t rows = 0;
        size_t widest = 0;
        size_t row = 0;                    // columns taken in the current row
        bool inRow = false;                // a cell now joins the current row
        bool full = false;                 // its grid took all it may
        size_t charged = 0;                // grid slots counted against the page
        size_t spanned = 0;                // columns that cells of rows above span into this row
        std::map<size_t, size_t> spansEnd; // columns spanned from above, by the last row they reach
    };
    bool grow(Table& table, size_t rows, size_t columns);
    bool fromPool();

    size_t maxBoxes_;
    size_t maxGridSlots_;
    std::atomic<size_t>* pool_;
    size_t limit_; // boxes that may be counted now
    size_t boxes_ = 0;
    size_t gridSlots_ = 0;
    bool spent_ = false;
    std::vector<Table> tables_;
};

} // namespace web
