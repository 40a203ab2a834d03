#include "browse/ListPager.h"

#include "browse/PagedListRule.h"

#include <algorithm>

ListPager::Request ListPager::firstPage() {
    firstSerial_ = pendingFirst_ = ++lastSerial_;
    moreSerial_ = 0;
    return {firstSerial_, 1, false};
}

ListPager::Request ListPager::nextPage() {
    moreSerial_ = ++lastSerial_;
    return {moreSerial_, shownPage_ + 1, true};
}

bool ListPager::isCurrent(const Request& request) const {
    if (!request.more)
        return request.serial == firstSerial_;
    return request.serial == moreSerial_ && pendingFirst_ == 0;
}

void ListPager::shown(const Request& request) {
    if (request.more) {
        shownPage_ = request.page;
        moreSerial_ = 0;
        return;
    }
    shownPage_ = 1;
    firstPageEnded(request);
}

void ListPager::failed(const Request& request) {
    if (request.more)
        moreSerial_ = 0;
    else
        firstPageEnded(request);
}

void ListPager::clear() {
    // A serial that no request carries, so every reply on its way is stale.
    firstSerial_ = ++lastSerial_;
    pendingFirst_ = moreSerial_ = 0;
    shownPage_ = 0;
}

void ListPager::firstPageEnded(const Request& request) {
    // A load-more sent while this page was on its way extends a list it may have replaced: its reply is dropped
    // and the next one asks again from what is shown now.
    moreSerial_ = 0;
    if (request.serial == pendingFirst_)
        pendingFirst_ = 0;
}

int64_t ListPager::pageIndex() const {
    return moreSerial_ != 0 ? shownPage_ + 1 : std::max<int64_t>(shownPage_, 1);
}

bool ListPager::isLoadMoreFooterHidden(int64_t totalCount) const {
    return PagedListRule::isLoadMoreFooterHidden(totalCount, shownPage_);
}
