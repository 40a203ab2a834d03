#pragma once

#include <compare>
#include <string>

namespace ui {

// A row of a section (tables) or an item of a section (collections).
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    int item() const { return row; }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
    std::string text() const { return "[" + std::to_string(section) + "," + std::to_string(row) + "]"; }
};

} // namespace ui
