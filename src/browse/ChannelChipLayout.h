#pragma once

#include "platform/ui/Geometry.h"

#include <cstddef>

// The chip block of the channels tab: at most three rows of four chips, 43 points a row plus 13 of margins.
class ChannelChipLayout {
public:
    static constexpr size_t kChipsPerRow = 4;
    static constexpr size_t kMaxRows = 3;
    static constexpr size_t kMaxChips = kChipsPerRow * kMaxRows;
    static constexpr double kInitialHeight = 58;

    // How many of the server's categories become chips.
    static size_t chipCount(size_t categories);
    static size_t rows(size_t chips);
    // 56, 99 or 142 for one, two or three rows.
    static double areaHeight(size_t chips);
    static ui::Size chipSize(double screenWidth);
};
