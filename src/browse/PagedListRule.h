#pragma once

#include <cstdint>

// The load-more rule of the paged lists (channels grid, category programme page, all-channels guide): pages of
// 30 counted from 1. The footer goes away once the page shown is at or past the last one, so a total that
// shrank between loads cannot leave it asking for pages that do not exist.
class PagedListRule {
public:
    static constexpr int64_t kPageSize = 30;

    // The last page is ceilf(total / 30), worked out in single precision as the server's own pages are.
    static int64_t lastPage(int64_t totalCount);
    static bool isLoadMoreFooterHidden(int64_t totalCount, int64_t pageIndex);
};
