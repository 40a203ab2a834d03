#pragma once

#include <cstdint>

// Where a paged list stands: the pages it shows and which of its requests may still change them. Every list
// that pages (the channels grid, a category's programmes, the guide, the play screen's programme list) counts
// its pages here. A first page replaces the whole list, so every load-more started before it lands is stale,
// and none extends a list that a first page on its way is about to replace. A load-more always asks for the
// page after the last one shown, so a page that failed is asked for again and none is skipped or shown twice.
class ListPager {
public:
    // Pages of 30, counted from 1.
    static constexpr int64_t kPageSize = 30;

    struct Request {
        uint64_t serial = 0;
        int64_t page = 1;
        bool more = false;
    };

    // The last page of a total: ceilf(total / 30), worked out in single precision as the server's own pages are.
    static int64_t lastPage(int64_t totalCount);
    // The footer goes away once the page shown is at or past the last one, so a total that shrank between loads
    // cannot leave it asking for pages that do not exist.
    static bool isLoadMoreFooterHidden(int64_t totalCount, int64_t pageShown);

    // The first page as a cache file holds it. It stays current until a page from the server is shown, the
    // choice changes or the list is emptied: a request for page 1 that is still on its way, or that failed,
    // does not make it stale.
    static Request cachedPage() { return {}; }
    // Requests sent are numbered from 1, so serial 0 is the cached page.
    static bool isCached(const Request& request) { return request.serial == 0; }

    // Page 1 of a new or refreshed list.
    Request firstPage();
    // The page after the last one shown; with nothing shown, page 1 as a first page.
    Request nextPage();
    // The list was switched to another choice (another channel, day or category): every reply on its way is
    // stale, and the rows shown belong to the old choice until a first page of the new one is shown. The screen
    // asks for that first page next.
    void choiceChanged();

    // Whether a reply to the request may still be shown.
    bool isCurrent(const Request& request) const;
    // The request's page is now shown: page 1 as the whole list, a later page appended.
    void shown(const Request& request);
    // The request came to nothing (failed or refused). The list stays as it was, unless its rows belong to a
    // choice no longer chosen: then nothing counts as shown any more, and true says the screen must empty it.
    bool failed(const Request& request);
    // The list was emptied: no request on its way may still change it, and nothing is shown.
    void clear();

    // The page a load-more on its way asks for, else the last page shown (1 before any).
    int64_t pageIndex() const;
    bool isLoadMoreFooterHidden(int64_t totalCount) const;

private:
    void firstPageEnded(const Request& request);

    uint64_t lastSerial_ = 0;
    // The newest first-page request (0: only a cached page so far); while it is on its way, pendingFirst_ too.
    uint64_t firstSerial_ = 0;
    uint64_t pendingFirst_ = 0;
    // The load-more on its way, 0 when there is none.
    uint64_t moreSerial_ = 0;
    int64_t shownPage_ = 0;
    // The rows shown are of the choice before the last change.
    bool otherChoiceShown_ = false;
    // The cached first page may still be shown: nothing from the server has been, and the choice is the same.
    bool cacheCurrent_ = true;
};
