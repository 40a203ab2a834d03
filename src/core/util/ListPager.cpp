#include "core/util/ListPager.h"

#include <algorithm>
#include <cmath>

int64_t ListPager::lastPage(int64_t totalCount) {
    if (totalCount < 1)
        return 0;
    return int64_t(std::ceil(float(totalCount) / float(kPageSize)));
}

bool ListPager::isLoadMoreFooterHidden(int64_t totalCount, int64_t pageShown) {
    return totalCount < 1 || pageShown >= lastPage(totalCount);
}

ListPager::Request ListPager::firstPage() {
    firstSerial_ = pendingFirst_ = ++lastSerial_;
    moreSerial_ = 0;
    return {firstSerial_, 1, false};
}

ListPager::Request ListPager::nextPage() {
    // Nothing shown has no page after it: a page 1 asked for as a load-more would be appended to nothing.
    if (shownPage_ == 0)
        return firstPage();
    moreSerial_ = ++lastSerial_;
    return {moreSerial_, shownPage_ + 1, true};
}

void ListPager::choiceChanged() {
    // A serial that no request carries, so every reply on its way is stale, and so is a load-more sent before
    // the new choice's first page: it would extend the old choice's rows.
    firstSerial_ = pendingFirst_ = ++lastSerial_;
    moreSerial_ = 0;
    otherChoiceShown_ = shownPage_ > 0;
    cacheCurrent_ = false;
}

bool ListPager::isCurrent(const Request& request) const {
    if (isCached(request))
        return cacheCurrent_;
    if (!request.more)
        return request.serial == firstSerial_;
    return request.serial == moreSerial_ && pendingFirst_ == 0;
}

void ListPager::shown(const Request& request) {
    // The server's own page wins over the cached one, whichever arrives first.
    if (!isCached(request))
        cacheCurrent_ = false;
    if (request.more) {
        shownPage_ = request.page;
        moreSerial_ = 0;
        return;
    }
    shownPage_ = 1;
    otherChoiceShown_ = false;
    firstPageEnded(request);
}

bool ListPager::failed(const Request& request) {
    if (request.more) {
        moreSerial_ = 0;
        return false;
    }
    firstPageEnded(request);
    if (!otherChoiceShown_)
        return false;
    // Nothing of the new choice came, and the old one's rows may not stand under its title.
    otherChoiceShown_ = false;
    shownPage_ = 0;
    return true;
}

void ListPager::clear() {
    firstSerial_ = ++lastSerial_;
    pendingFirst_ = moreSerial_ = 0;
    shownPage_ = 0;
    otherChoiceShown_ = false;
    cacheCurrent_ = false;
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
    return isLoadMoreFooterHidden(totalCount, shownPage_);
}
