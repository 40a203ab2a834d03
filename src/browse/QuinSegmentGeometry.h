#pragma once

#include "platform/ui/Geometry.h"

#include <vector>

// Where the filter bar's segments and indicators go, and which segment a touch falls in. Plain values in, plain
// frames out, so the bar's drawing and its tap handling read the same numbers.
struct QuinSegmentGeometry {
    enum Style { StyleTextWidthStripe = 0, StyleFullWidthStripe = 1, StyleBox = 2, StyleArrow = 3 };
    enum Location { LocationTop = 0, LocationDown = 1, LocationNone = 2 };

    bool dynamicWidths = false;
    double segmentWidth = 0;    // every segment, fixed widths
    std::vector<double> widths; // each segment, dynamic widths
    double height = 0;          // the bar's height
    int style = StyleTextWidthStripe;
    int location = LocationTop;
    double indicatorHeight = 5;
    ui::EdgeInsets indicatorInsets;

    double segmentStart(int index) const;
    double segmentWidthAt(int index) const;
    double totalWidth() const;

    // The stripe or the triangle of the selected segment; titleWidth is the selected title's measured width.
    ui::Rect indicatorFrame(int index, double titleWidth) const;
    // The box behind the selected segment.
    ui::Rect fillerFrame(int index) const;
    // The divider at the left of a segment (from the second on).
    ui::Rect dividerFrame(int index, double dividerWidth) const;
    // The segment under x (content coordinates: the touch plus the scroll offset); it may be past the last
    // segment, which the caller checks. -1 when there are no segments to hit.
    int segmentAt(double x) const;
};
