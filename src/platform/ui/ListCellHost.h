#pragma once

namespace ui {

class View;

// What a list cell asks of the list that shows it: whether a touch may highlight it, and where a tap goes.
class ListCellHost {
public:
    virtual bool allowsSelection() const = 0;
    // The table or collection view the cells are shown in.
    virtual View* listView() const = 0;
    // A finger lifted inside the cell it went down on.
    virtual void cellTapped(View& cell) = 0;

protected:
    ~ListCellHost() = default;
};

} // namespace ui
