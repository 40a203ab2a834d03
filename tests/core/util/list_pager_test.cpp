// Paging of every list that pages: which reply may still change the list, what the next load-more asks for and
// when the load-more footer goes.
#include "core/util/ListPager.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ListPagerTest, FooterHiddenAtOrPastTheLastPage) {
    struct Case {
        int64_t total;
        int64_t page;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {0, 1, true},   // nothing at all
        {-5, 1, true},  // nonsense total
        {1, 1, true},   // one page
        {29, 1, true},  //
        {30, 1, true},  // ceilf(30 / 30) = 1
        {31, 1, false}, // a second page exists
        {31, 2, true},  //
        {60, 1, false}, //
        {61, 2, false}, //
        {61, 3, true},  //
        {31, 5, true},  // the total shrank under the page shown: no further page is asked for
        {1000, 33, false}, {1000, 34, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListPager::isLoadMoreFooterHidden(c.total, c.page), c.hidden)
            << "total " << c.total << ", page " << c.page;
}

// Steps, one after another: "first x" or "more x" sends a request named x, "cached x" names the cached page,
// "switch -" changes the list's choice, "clear -" empties it, and "shown x" or "failed x" brings x's reply, which
// a screen applies only while x is current. Each row names the pages shown, in order, what the next load-more
// asks for, and whether a failure told the screen to empty the list.
TEST(ListPagerTest, AFirstPageWinsAndNoPageIsSkippedOrShownTwice) {
    struct Case {
        const char* name;
        const char* steps;
        std::vector<int64_t> shown;
        int64_t pageIndex;
        int64_t nextPage;
        bool emptied = false;
    };
    const std::vector<Case> cases = {
        {"pages in turn", "first a shown a more b shown b more c shown c", {1, 2, 3}, 3, 4},
        {"a failed load-more gives its page back", "first a shown a more b shown b more c failed c", {1, 2}, 2, 3},
        {"a failed pull keeps the pages shown", "first a shown a more b shown b first c failed c", {1, 2}, 2, 3},
        {"load-more during a pull, answered first", "first a shown a first b more c shown c shown b", {1, 1}, 1, 2},
        {"load-more during a pull, answered last", "first a shown a first b more c shown b shown c", {1, 1}, 1, 2},
        {"load-more during a pull that fails", "first a shown a first b more c failed b shown c", {1}, 1, 2},
        {"load-more before a pull", "first a shown a more b first c shown b shown c", {1, 1}, 1, 2},
        {"a newer first page overtakes an older one", "first a first b shown a shown b", {1}, 1, 2},
        {"the cached page, then the server's", "cached z shown z first a more b shown b shown a", {1, 1}, 1, 2},
        {"the cached page read while the server's first page is on its way",
         "cached z first a shown z shown a",
         {1, 1},
         1,
         2},
        {"the cached page read after the server's first page failed", "cached z first a failed a shown z", {1}, 1, 2},
        {"the server's first page wins over a cached page read later", "cached z first a shown a shown z", {1}, 1, 2},
        {"a load-more with nothing shown asks for the first page, which replaces a cached page read later",
         "cached z first a failed a more b shown z shown b",
         {1, 1},
         1,
         2},
        {"a load-more after an emptied list asks for the new choice's first page",
         "first a shown a switch - first b failed b more c shown c more d shown d",
         {1, 1, 2},
         2,
         3,
         true},
        {"the old choice's cached page is stale after a change",
         "cached z switch - first a shown z failed a",
         {},
         1,
         1},
        {"the cached page is stale once the list is emptied", "cached z first a clear - shown z", {}, 1, 1},
        {"nothing shown yet", "", {}, 1, 1},
        {"an emptied list drops every reply on its way",
         "first a shown a first b more c clear - shown b shown c",
         {1},
         1,
         1},
        {"another choice whose first page fails leaves nothing to extend",
         "first a shown a more b shown b switch - first c failed c",
         {1, 2},
         1,
         1,
         true},
        {"another choice's first page replaces the old pages",
         "first a shown a more b shown b switch - first c shown c",
         {1, 2, 1},
         1,
         2},
        {"replies of the old choice are stale after the change",
         "first a shown a first b more c switch - first d shown b shown c shown d",
         {1, 1},
         1,
         2},
        {"a load-more between the change and the new first page is stale",
         "first a shown a more b shown b switch - more c first d shown c shown d",
         {1, 2, 1},
         1,
         2},
        {"two changes before the first page fails",
         "first a shown a switch - switch - first b failed b",
         {1},
         1,
         1,
         true},
        {"a change before anything is shown empties nothing", "switch - first a failed a", {}, 1, 1},
        {"a failed pull of the new choice keeps its page",
         "first a shown a switch - first b shown b first c failed c",
         {1, 1},
         1,
         2},
        {"a failed retry after the emptied list",
         "first a shown a switch - first b failed b first c failed c",
         {1},
         1,
         1,
         true},
    };
    for (const auto& c : cases) {
        ListPager pager;
        std::map<std::string, ListPager::Request> sent;
        std::vector<int64_t> shown;
        bool emptied = false;
        std::istringstream words(c.steps);
        std::string op, name;
        while (words >> op >> name) {
            if (op == "first") {
                sent[name] = pager.firstPage();
            } else if (op == "more") {
                sent[name] = pager.nextPage();
            } else if (op == "clear") {
                pager.clear();
            } else if (op == "switch") {
                pager.choiceChanged();
            } else if (op == "cached") {
                sent[name] = ListPager::cachedPage();
            } else if (const ListPager::Request& request = sent.at(name); pager.isCurrent(request)) {
                if (op == "shown") {
                    shown.push_back(request.page);
                    pager.shown(request);
                } else {
                    emptied = pager.failed(request) || emptied;
                }
            }
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(pager.pageIndex(), c.pageIndex) << c.name;
        EXPECT_EQ(emptied, c.emptied) << c.name;
        // With nothing shown, a load-more is the first page and replaces the list.
        ListPager::Request next = pager.nextPage();
        EXPECT_EQ(next.more, c.nextPage > 1) << c.name;
        EXPECT_EQ(next.page, c.nextPage) << c.name;
        EXPECT_TRUE(pager.isCurrent(next)) << c.name;
    }
}

TEST(ListPagerTest, TheFooterFollowsThePageShownNotThePageAskedFor) {
    ListPager pager;
    ListPager::Request first = pager.firstPage();
    pager.shown(first);
    EXPECT_FALSE(pager.isLoadMoreFooterHidden(31));
    ListPager::Request more = pager.nextPage();
    EXPECT_EQ(more.page, 2);
    EXPECT_EQ(pager.pageIndex(), 2);
    EXPECT_FALSE(pager.isLoadMoreFooterHidden(31)) << "page 2 is asked for, not shown";
    pager.shown(more);
    EXPECT_TRUE(pager.isLoadMoreFooterHidden(31));
}

} // namespace
