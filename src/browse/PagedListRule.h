#pragma once

#include <cstdint>

// The load-more rule of the paged lists (channels grid, category programme page, all-channels guide): pages of
// 30 counted from 1. The footer goes away once the page shown is at or past the last one, so a total that
// shrank between loads cannot leave it asking for pages that do not exist; a load-more that fails gives its
// page number back, so the page is asked for again instead of being skipped.
class PagedListRule {
public:
    static constexpr int64_t kPageSize = 30;

    // The last page is ceilf(total / 30), worked out in single precision as the server's own pages are.
    static int64_t lastPage(int64_t totalCount);
    static bool isLoadMoreFooterHidden(int64_t totalCount, int64_t pageIndex);
    // The page number to keep after a request for pageIndex failed (more: it was a load-more).
    static int64_t pageIndexAfterFailure(int64_t pageIndex, bool more);
};
