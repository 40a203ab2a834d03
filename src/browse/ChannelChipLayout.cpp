/*
 * Pure arithmetic for the chip block: it caps the chip count, rounds rows up (five chips give two
 * rows and a height of 99) and sizes chips by screen width.
 */
#include "browse/ChannelChipLayout.h"

#include <algorithm>

size_t ChannelChipLayout::chipCount(size_t categories) {
    return std::min(categories, kMaxChips);
}

size_t ChannelChipLayout::rows(size_t chips) {
    return (chips + kChipsPerRow - 1) / kChipsPerRow;
}

double ChannelChipLayout::areaHeight(size_t chips) {
    return double(rows(chips)) * 43 + 13;
}

ui::Size ChannelChipLayout::chipSize(double screenWidth) {
    return {(screenWidth - 29) / 4, 40};
}
