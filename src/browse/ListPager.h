#pragma once

#include <cstdint>

// Where a paged list stands: the pages it shows and which of its requests may still change them. A first page
// replaces the whole list, so every load-more started before it lands is stale, and none extends a list that a
// first page on its way is about to replace. A load-more always asks for the page after the last one shown, so a
// page that failed is asked for again and none is skipped or shown twice.
class ListPager {
public:
    struct Request {
        uint64_t serial = 0;
        int64_t page = 1;
        bool more = false;
    };

    // The first page as a cache file holds it: current until the first request for page 1 is sent.
    static Request cachedPage() { return {}; }

    // Page 1 of a new or refreshed list.
    Request firstPage();
    // The page after the last one shown.
    Request nextPage();

    // Whether a reply to the request may still be shown.
    bool isCurrent(const Request& request) const;
    // The request's page is now shown: page 1 as the whole list, a later page appended.
    void shown(const Request& request);
    // The request came to nothing (failed or refused); the list stays as it was.
    void failed(const Request& request);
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
};
