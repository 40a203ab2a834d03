/*
 * Pages of 30: a total of 61 gives ceil(2.03) = 3, and a total of 0 or less gives 0, which hides
 * the footer.
 */
#include "browse/PagedListRule.h"

#include <cmath>

int64_t PagedListRule::lastPage(int64_t totalCount) {
    if (totalCount < 1)
        return 0;
    return int64_t(std::ceil(float(totalCount) / float(kPageSize)));
}

bool PagedListRule::isLoadMoreFooterHidden(int64_t totalCount, int64_t pageIndex) {
    return totalCount < 1 || pageIndex >= lastPage(totalCount);
}
