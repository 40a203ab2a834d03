#pragma once

#include "platform/ui/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

// What the home page holds, counted: enough to decide its sections, their items, sizes and headers.
struct HomeContent {
    bool hasBanners = false;
    size_t sorts = 0;
    bool hasTop = false;
    size_t channels = 0;     // live items under the big cell
    size_t channelBills = 0; // programmes to reserve
    size_t bills = 0;        // programme rows
};

// The home page's sections: 0 banner, 1 shortcuts, 2 live, 3 to reserve, 4 programme rows, 5 the "more"
// button (only when there is something to reserve or a programme row). Sizes scale with the screen width W
// through u = W / 320.
class HomeLayout {
public:
    enum Section { Banner = 0, Sort = 1, Live = 2, Reserve = 3, Programme = 4, More = 5 };
    static constexpr const char* kLiveHeader = " 精彩视频";
    static constexpr const char* kReserveHeader = " 精彩预约";

    static int numberOfSections(const HomeContent& content);
    static int numberOfItems(const HomeContent& content, int section);
    // Every section reports zero items.
    static bool holdsNoItem(const HomeContent& content);

    static ui::Size itemSize(const HomeContent& content, int section, int row, double width);
    static ui::EdgeInsets inset(int section);
    static double interitemSpacing(int section);
    static ui::Size headerSize(const HomeContent& content, int section, double width);
    // The header's caption, empty for a plain strip or no header.
    static std::string headerTitle(int section);

    // The live and reservable items stand two to a row: an odd last one is dropped.
    template <class T> static void trimToEven(std::vector<T>& list) {
        if (list.size() % 2 != 0)
            list.pop_back();
    }
};
