#include "browse/PagedListRule.h"

#include <cmath>

namespace PagedListRule {

bool loadMoreFooterHidden(int64_t total, int64_t pageIndex) {
    if (total < 1)
        return true;
    float lastPage = std::ceil(float(total) / float(kPageSize));
    return double(pageIndex) >= double(lastPage);
}

int64_t pageIndexAfterFailedLoad(int64_t pageIndex, bool more) {
    return more && pageIndex > 1 ? pageIndex - 1 : pageIndex;
}

} // namespace PagedListRule
