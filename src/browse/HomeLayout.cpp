/*
 * Derives the home page's section count, item counts, sizes, insets and headers from the
 * HomeContent counts alone. numberOfItems relies on numberOfSections for the last section, and
 * holdsNoItem relies on both. Widths come from the caller, and heights scale through u.
 */
#include "browse/HomeLayout.h"

int HomeLayout::numberOfSections(const HomeContent& c) {
    // The sixth section, More, exists only when there is a programme to reserve or a programme
    // row.
    return c.channelBills > 0 || c.bills > 0 ? 6 : 5;
}

int HomeLayout::numberOfItems(const HomeContent& c, int section) {
    switch (section) {
    case Banner:
        return c.hasBanners ? 1 : 0;
    case Sort:
        return int(c.sorts);
    case Live:
        // When there is a top item it takes row 0: 4 channels plus a top item give 5 items.
        return int(c.channels) + (c.hasTop ? 1 : 0);
    case Reserve:
        return int(c.channelBills);
    case Programme:
        return int(c.bills);
    case More:
        // One button, and only when the sixth section exists.
        return numberOfSections(c) > More ? 1 : 0;
    default:
        return 0;
    }
}

bool HomeLayout::holdsNoItem(const HomeContent& c) {
    // The banner section counts too, so banners alone make the page count as not empty.
    for (int s = 0; s < numberOfSections(c); ++s)
        if (numberOfItems(c, s) > 0)
            return false;
    return true;
}

ui::Size HomeLayout::itemSize(const HomeContent& c, int section, int row, double w) {
    double u = w / 320;
    switch (section) {
    case Banner:
        return {w, w / 2.2535211};
    case Sort:
        // Four shortcuts to a row after the 10-point insets: a width of 320 gives 75 by 80.
        return {(w - 20) / 4, 80 * u};
    case Live:
        if (c.hasTop && row == 0)
            return {w - 12, 210 * u};
        // Two to a row, with 6 + 5 + 6 points of insets and spacing taken off: a width of 320
        // gives 151.5 by 131.
        return {(w - 17) / 2, 131 * u};
    case Reserve:
        return {(w - 17) / 2, 131 * u};
    case Programme:
        return {w, 58 * u};
    case More:
        return {w, 48 * u};
    default:
        return {0, 0};
    }
}

ui::EdgeInsets HomeLayout::inset(int section) {
    switch (section) {
    case Sort:
        return {0, 10, 0, 10};
    case Live:
    case Reserve:
        return {6, 6, 0, 6};
    default:
        return {0, 0, 0, 0};
    }
}

double HomeLayout::interitemSpacing(int section) {
    return section == Live || section == Reserve ? 5 : 0;
}

ui::Size HomeLayout::headerSize(const HomeContent& c, int section, double w) {
    double u = w / 320;
    // A plain 6-point strip with no caption.
    if ((section == Sort && c.sorts > 0) || (section == Programme && c.bills > 0))
        return {w, 6};
    // Caption headers: 30 units plus the 6-point strip, so a width of 320 gives 36.
    if ((section == Live && (c.hasTop || c.channels > 0)) || (section == Reserve && c.channelBills > 0))
        return {w, 30 * u + 6};
    return {0, 0};
}

std::string HomeLayout::headerTitle(int section) {
    if (section == Live)
        return kLiveHeader;
    if (section == Reserve)
        return kReserveHeader;
    return {};
}
