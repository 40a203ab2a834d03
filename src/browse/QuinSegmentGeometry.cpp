/*
 * Works out segment positions and frames in one of two modes. In fixed mode every segment is
 * segmentWidth wide; in dynamic mode widths holds each one. The indicator, filler and divider
 * frames all build on segmentStart and segmentWidthAt, and segmentAt maps an x back to an index.
 */
#include "browse/QuinSegmentGeometry.h"

double QuinSegmentGeometry::segmentStart(int index) const {
    if (!dynamicWidths)
        return index * segmentWidth;
    double x = 0;
    // An index past the list stops at the sum of all widths. With widths 40, 60, 50, index 2
    // starts at 100.
    for (int i = 0; i < index && i < int(widths.size()); ++i)
        x += widths[size_t(i)];
    return x;
}

double QuinSegmentGeometry::segmentWidthAt(int index) const {
    if (!dynamicWidths)
        return segmentWidth;
    return index >= 0 && index < int(widths.size()) ? widths[size_t(index)] : 0;
}

double QuinSegmentGeometry::totalWidth() const {
    double sum = 0;
    for (double w : widths)
        sum += w;
    return sum;
}

ui::Rect QuinSegmentGeometry::indicatorFrame(int index, double titleWidth) const {
    double y = 0;
    // A location that is neither down nor top leaves the indicator at y 0.
    if (location == LocationDown)
        y = height - indicatorHeight + indicatorInsets.bottom;
    else if (location == LocationTop)
        y = indicatorInsets.top;
    const ui::EdgeInsets& in = indicatorInsets;
    if (style == StyleArrow)
        return {index * segmentWidth + segmentWidth / 2 - indicatorHeight, y, indicatorHeight * 2, indicatorHeight};
    if (style == StyleTextWidthStripe && !dynamicWidths && segmentWidth >= titleWidth)
        return {index * segmentWidth + (segmentWidth - titleWidth) / 2 + in.left, y, titleWidth - in.right,
                indicatorHeight};
    if (dynamicWidths)
        return {segmentStart(index) + in.left, y, segmentWidthAt(index) - in.right, indicatorHeight + in.bottom};
    return {(segmentWidth + in.left) * index, y, segmentWidth - in.right, indicatorHeight};
}

ui::Rect QuinSegmentGeometry::fillerFrame(int index) const {
    return {segmentStart(index), 0, segmentWidthAt(index), height};
}

ui::Rect QuinSegmentGeometry::dividerFrame(int index, double dividerWidth) const {
    return {segmentStart(index) - dividerWidth / 2, 8 * indicatorHeight, dividerWidth, height - 16 * indicatorHeight};
}

int QuinSegmentGeometry::segmentAt(double x) const {
    if (!dynamicWidths) {
        if (segmentWidth <= 0)
            return -1;
        return static_cast<int>(x / segmentWidth);
    }
    if (widths.empty())
        return -1;
    int s = 0;
    double rest = x;
    for (double w : widths) {
        rest -= w;
        // A boundary x belongs to the segment before it: x = 100 over widths 40, 60 leaves rest 0
        // at the second segment and returns 1. An x past the end returns widths.size().
        if (rest <= 0)
            break;
        ++s;
    }
    return s;
}
