#pragma once

#include <cstdint>

// The paging rules the browsing lists share: 30 entries a page, and a load-more footer that hides when there is
// nothing more to ask for.
namespace PagedListRule {

constexpr int64_t kPageSize = 30;

// Hidden when the server counts nothing, or when the page just loaded is at or past the last page, ceil(total /
// 30) taken in single precision as the server's own clients do. A page past the end (the total shrank between
// two pages) hides it too, so the list never asks for pages that do not exist.
bool loadMoreFooterHidden(int64_t total, int64_t pageIndex);

// The page a list stands on after a load-more request failed: the advance is taken back, so the next pull to the
// end asks for the same page again instead of skipping it for good.
int64_t pageIndexAfterFailedLoad(int64_t pageIndex, bool more);

} // namespace PagedListRule
