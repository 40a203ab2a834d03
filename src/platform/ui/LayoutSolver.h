#pragma once

#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <vector>

namespace ui {

class View;

// Views laid out side by side (or stacked) by ConstraintMaker::distribute.
struct LayoutRow {
    std::vector<std::weak_ptr<View>> views;
    LayoutAxis axis = LayoutAxis::Horizontal;
    bool fixedSpacing = true; // else a fixed item length
    double value = 0;         // the spacing or the item length
    double lead = 0;
    double tail = 0;
    uint64_t order = 0;
};

// Turns the constraints of a view's subviews into their frames; run by the layout pass of the superview
// before its own layoutSubviews.
//
// The rule for conflicts: each axis of a view is fixed by at most two of its four quantities (start edge,
// end edge, centre, size), each by one equality, and the constraint installed last wins. Older equalities
// that would over-determine an axis are ignored. An axis with a single position takes its size from the
// view's content (text, picture) or else keeps its current size; an axis with only a size keeps its current
// position; an axis with no constraint keeps its frame. Inequalities apply to sizes only and clamp a size that
// no equality fixed. Rows count as a start edge and a size for each of their views, installed when the row
// was made.
//
// Constraints may name the superview, a sibling (resolved first, whatever the order), or any other view (by
// its current frame). A superview that sizes its content from constraints (a scroll view) measures its start
// edges from the content origin and takes its content size from constraints to its end edges.
class LayoutSolver {
public:
    static void solve(View& superview);
    static void addRow(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis, bool fixedSpacing,
                       double value, double lead, double tail);
    static uint64_t nextOrder();
};

} // namespace ui
