/*
 * Tests of the category programme list, each run through the ListsTest fixture: a test opens the
 * list for a category id in a navigation stack, scripts the loopback server's "pc_index" replies
 * (held, delayed, failed with a status, refused by code, closed) and checks the rows, carousel
 * header, status overlay, footer, page index and cache file that follow. CategoryReplies supplies
 * the page, fourStates and banner builders, and ParseGate backs up the global queue so a cached
 * read can end late. changeReservationElsewhere drives a detail page pushed on the list's own
 * stack. A reply must be set before the request that takes it, and pass or settle then runs the
 * loop until every request has finished.
 */
#include "CategoryReplies.h"
#include "ListsFixture.h"
#include "ParseGate.h"
#include "ReserveElsewhere.h"

#include "browse/BillView.h"
#include "browse/LiveDataViewController.h"
#include "browse/PlayBillTableViewCell.h"
#include "browse/SportsTableViewCell.h"
#include "browse/SportsView.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/WixLoopView.h"
#include "core/util/Utils.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshAutoFooter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace CategoryReplies;

class CategoryPageTest : public ListsTest {
protected:
    // Category 5 by default. With settleAfter false the first requests are still on their way when
    // this returns, for tests that hold or time them.
    void open(int64_t pcId = 5, bool settleAfter = true) {
        list = LiveDataViewController::initWithCategoryId(pcId);
        show(list, settleAfter);
    }
    // Row subtitles in table order; with fourStates rows the expectations read them as the prefix
    // followed by 一 to 四.
    std::vector<std::string> subtitles() const {
        std::vector<std::string> out;
        for (auto& p : list->channels())
            out.push_back(p->pg_subtitle);
        return out;
    }
    // Reads the file under the same name the list writes, so nullopt means the list cached nothing
    // for that category.
    std::optional<rt::Json> cached(int64_t pcId) const {
        return Utils::getLocalFileCache(LiveDataViewController::cacheFileName(pcId));
    }
    // Layout comes first so the cell for the row exists; "(no row)" covers both a missing cell and
    // a cell of neither bill type.
    std::string stateTitle(int row) {
        window->layoutIfNeeded();
        auto cell = list->tableView()->cellForRowAtIndexPath({0, row});
        if (auto bill = std::dynamic_pointer_cast<PlayBillTableViewCell>(cell))
            return bill->billView()->statusBtn()->currentTitle();
        if (auto match = std::dynamic_pointer_cast<SportsTableViewCell>(cell))
            return match->billView()->statusBtn()->currentTitle();
        return "(no row)";
    }
    // True only while the overlay is visible and its label is exactly the given text.
    bool statusShows(const char* text) const {
        auto status = list->dataStatusView();
        return !status->isHidden() && status->stateLabel()->text() == text;
    }

    // Replaced by each open; the list it held goes when the window's root changes.
    std::shared_ptr<LiveDataViewController> list;
};

// The cache is written before the list opens, and the server's reply is held, so the cached page
// can only come from the file.
TEST_F(CategoryPageTest, TheCacheShowsAtOnceAndTheServersFirstPageReplacesIt) {
    double now = clock->now();
    ASSERT_TRUE(Utils::setLocalFileCache(page(fourStates(now, "旧"), rt::Json::array(), 4),
                                         LiveDataViewController::cacheFileName(5)));
    rt::Json fresh = page(fourStates(now, "新"), rt::Json::array({banner("焦点")}), 4);
    server.setReply("pc_index", fresh);
    server.hold("pc_index");
    open(5, false);
    // Waits for the cached rows to show while the server's reply is still held back.
    ASSERT_TRUE(loop.runUntil([&] { return list->channels().size() == 4; }, 5.0));
    EXPECT_EQ(list->channels()[0]->pg_subtitle, "旧一");
    EXPECT_FALSE(progressShowing(list->view().get())) << "the cache needs no progress notice";
    // The header's refresh starts the request only after its animation has run, hence the advance
    // before waiting for the held request.
    loop.advance(OrvHeaderRefresh::kFastAnimationDuration);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    EXPECT_TRUE(list->header()->isRefreshing());

    server.release("pc_index");
    settle();
    EXPECT_EQ(subtitles(), (std::vector<std::string>{"新一", "新二", "新三", "新四"}));
    ASSERT_TRUE(list->bannerView());
    EXPECT_TRUE(list->tableView()->tableHeaderView());
    EXPECT_FALSE(list->header()->isRefreshing());
    // The first page asks for page 1 of 30 rows of the opened category.
    rt::Json params = server.lastRequest("pc_index")->params;
    EXPECT_EQ(params["pc_id"], 5);
    EXPECT_EQ(params["page"], 1);
    EXPECT_EQ(params["perPageSize"], 30);
    // The server's page replaces the cached page in the file.
    ASSERT_TRUE(cached(5));
    EXPECT_EQ(*cached(5), fresh);
    EXPECT_EQ(stateTitle(0), "已结束");
    EXPECT_EQ(stateTitle(1), "直播中");
    EXPECT_EQ(stateTitle(2), "预约");
    EXPECT_EQ(stateTitle(3), "预约");
    EXPECT_TRUE(std::dynamic_pointer_cast<SportsTableViewCell>(list->tableView()->cellForRowAtIndexPath({0, 3})))
        << "a match row";
}

// The global queue is backed up, so the cached page is still being read when the refresh's first-page request
// goes out and comes back with nothing. The cached rows still show when their read ends: only a page from the
// server wins over them. A category changed meanwhile gets nothing of the old one's cache.
TEST_F(CategoryPageTest, ACachedPageReadLateStillShowsUnlessTheServersOwnPageOrAnotherCategoryCameFirst) {
    // Three cases: a failed and a refused refresh keep the late cached rows; a category change
    // before the read ends gets none of them.
    double now = clock->now();
    struct Case {
        const char* name;
        rt::Json reply;   // null: the server fails
        int64_t changeTo; // 0: the category stays
        const char* statusBefore;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> cachedRows = {"旧一", "旧二", "旧三", "旧四"};
    const Case cases[] = {
        {"the refresh fails", nullptr, 0, PelDataStatusView::kNetworkErrorText, cachedRows},
        {"the refresh is refused", {{"code", 7}, {"msg", "稍后再试"}}, 0, PelDataStatusView::kNoDataText, cachedRows},
        {"another category whose first page fails", nullptr, 6, PelDataStatusView::kNetworkErrorText, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Utils::setLocalFileCache(page(fourStates(now, "旧"), rt::Json::array(), 4),
                                             LiveDataViewController::cacheFileName(5)));
        if (c.reply.is_null())
            server.setStatus("pc_index", 502);
        else
            server.setReply("pc_index", c.reply);
        // More blocked tasks than the queue has workers, all ahead of the cached page's read.
        auto gate = std::make_shared<ParseGate>();
        // Releases the gate when the case ends, so an ASSERT that leaves the loop early still
        // unblocks the queue's workers before the next case or TearDown waits on them.
        struct Opens {
            std::shared_ptr<ParseGate> gate;
            ~Opens() { gate->release(); }
        } opens{gate};
        // At least 64 tasks and twice the hardware threads, so every worker blocks and the rest
        // wait in line ahead of the cached read.
        for (unsigned i = 0; i < std::max(64u, 2 * std::thread::hardware_concurrency()); ++i)
            rt::GlobalQueue::instance().post([gate] { gate->passIf(true); });

        open(5, false);
        // The loop is driven without waiting for the global queue, where the cached page's read is held.
        clock->set(clock->now() + OrvHeaderRefresh::kFastAnimationDuration);
        // The one first-page request has been answered and the header has stopped, while the
        // cached read is still blocked.
        ASSERT_TRUE(loop.runUntil(
            [&] { return server.requestCount("pc_index") == 1 && !list->header()->isRefreshing(); }, 5.0));
        // A different category sends its own first-page request, the second of the case.
        if (c.changeTo != 0) {
            list->updateDataWithCategoryId(c.changeTo);
            ASSERT_TRUE(loop.runUntil([&] { return server.requestCount("pc_index") == 2; }, 5.0));
        }
        ASSERT_TRUE(loop.runUntil([&] { return statusShows(c.statusBefore); }, 5.0));
        // Empty rows prove the overlay came from the server alone, before the cache was read.
        ASSERT_TRUE(list->channels().empty()) << "the cached page is still being read";

        // The cached read runs now, after the server's answer.
        gate->release();
        settle();
        EXPECT_EQ(subtitles(), c.shown);
        if (c.shown.empty()) {
            EXPECT_TRUE(statusShows(PelDataStatusView::kNetworkErrorText));
        } else {
            EXPECT_TRUE(list->dataStatusView()->isHidden()) << "rows take the place of the status";
            EXPECT_TRUE(list->footer()->isHidden()) << "all four of four shown";
            EXPECT_FALSE(list->header()->isRefreshing());
        }
        if (c.reply.is_null() && c.changeTo == 0)
            renderToFile(*window, "category_page_cache_after_a_failed_refresh");

        // Each case ends with the list gone and the request log cleared, so the next case's counts
        // start from zero.
        window->setRootViewController(nullptr);
        nav.reset();
        list.reset();
        settle();
        server.clearRequests();
    }
}

// Each case decides rows, carousel, status and whether the cache file is written.
TEST_F(CategoryPageTest, RepliesDecideRowsCarouselStatusAndCache) {
    double now = clock->now();
    struct Case {
        const char* name;
        bool transportFailure;
        rt::Json reply;
        size_t rows;
        bool carousel;
        const char* status; // nullptr: hidden
        bool cachedAfter;
    };
    const std::vector<Case> cases = {
        {"programmes", false, page(fourStates(now, "甲"), rt::Json::array(), 4), 4, false, nullptr, true},
        {"banners only", false, page(rt::Json::array(), rt::Json::array({banner("焦点")}), 0), 0, true, nullptr, true},
        {"neither", false, page(rt::Json::array(), rt::Json::array(), 0), 0, false, PelDataStatusView::kNoDataText,
         false},
        {"refused", false, {{"code", 3}, {"msg", "无"}}, 0, false, PelDataStatusView::kNoDataText, false},
        {"data not an object", false, {{"code", 0}, {"data", "x"}}, 0, false, PelDataStatusView::kNoDataText, false},
        {"transport failure", true, {}, 0, false, PelDataStatusView::kNetworkErrorText, false},
    };
    // A new category id per case (101 to 106), so cached() sees only the file that case's reply
    // wrote.
    int64_t pcId = 100;
    for (const auto& c : cases) {
        ++pcId;
        if (c.transportFailure)
            server.setStatus("pc_index", 502);
        else
            server.setReply("pc_index", c.reply);
        open(pcId);
        EXPECT_EQ(list->channels().size(), c.rows) << c.name;
        EXPECT_EQ(list->tableView()->tableHeaderView() != nullptr, c.carousel) << c.name;
        if (c.status)
            EXPECT_TRUE(statusShows(c.status)) << c.name;
        else
            EXPECT_TRUE(list->dataStatusView()->isHidden()) << c.name;
        // Only replies with programmes or banners are cached; a page with neither, a refusal or a
        // failure writes nothing.
        EXPECT_EQ(cached(pcId).has_value(), c.cachedAfter) << c.name;
        EXPECT_FALSE(progressShowing(list->view().get())) << c.name;
    }

    // The network error's retry loads page 1 again.
    server.setReply("pc_index", page(fourStates(now, "乙"), rt::Json::array(), 4));
    // The last case left the network error showing; tapping it loads page 1 again.
    tap(list->dataStatusView());
    settle();
    EXPECT_EQ(list->channels().size(), 4u);
    EXPECT_TRUE(list->dataStatusView()->isHidden());
}

// Expectations show the footer hides once page times 30 reaches the total: with 60, page 2 gives
// 2×30 = 60 and hides; with 61 it stays.
TEST_F(CategoryPageTest, FooterHidesAtTheLastPageAndAFailedPageIsAskedForAgain) {
    double now = clock->now();
    struct Case {
        int64_t total;
        bool hiddenAfterSecond;
    };
    // Each case opens a fresh list for category 5, so the second case starts from page 1 again.
    for (const Case& c : std::vector<Case>{{60, true}, {61, false}}) {
        server.setReply("pc_index", page(fourStates(now, "一页"), rt::Json::array(), c.total));
        open(5);
        EXPECT_FALSE(list->footer()->isHidden()) << c.total;
        server.setReply("pc_index", page(fourStates(now, "二页"), rt::Json::array(), c.total));
        list->footer()->beginRefreshing();
        pass(0.1);
        EXPECT_EQ(server.lastRequest("pc_index")->params["page"], 2);
        EXPECT_EQ(list->channels().size(), 8u) << "appended";
        EXPECT_EQ(list->footer()->isHidden(), c.hiddenAfterSecond) << c.total;
    }
    // A load-more that fails or is refused gives its page back.
    for (const char* failure : {"connection closed", "refused", "refused again"}) {
        if (std::string(failure) == "connection closed")
            server.setClose("pc_index");
        else
            server.setReply("pc_index", {{"code", 7}, {"msg", "稍后再试"}});
        list->footer()->beginRefreshing();
        pass(0.1);
        expectLoadMoreGivenBack(failure, *list, "pc_index", 3, 8);
    }
    // Page 3 then gives 3×30 = 90, at least 61, so the footer hides.
    server.setReply("pc_index", page(fourStates(now, "三页"), rt::Json::array(), 61));
    list->footer()->beginRefreshing();
    pass(0.1);
    EXPECT_EQ(server.lastRequest("pc_index")->params["page"], 3);
    EXPECT_EQ(list->channels().size(), 12u);
    EXPECT_TRUE(list->footer()->isHidden());
}

// A total of 91 keeps the footer after page 1 and 2 (60 is below 91); the pull's rows are told
// from the load-more's by their prefix.
TEST_F(CategoryPageTest, APullWinsOverAnyLoadMoreOnItsWayAndTheNextLoadMoreAsksForPageTwo) {
    double now = clock->now();
    for (const FirstPageRace& race : firstPageRaces()) {
        server.setReply("pc_index", page(fourStates(now, "旧"), rt::Json::array(), 91));
        open(5);
        runRace(race, "pc_index", *list->header(), *list->footer(), page(fourStates(now, "新"), rt::Json::array(), 91),
                page(fourStates(now, "旧页二"), rt::Json::array(), 91));
        EXPECT_EQ(subtitles(), (std::vector<std::string>{"新一", "新二", "新三", "新四"})) << race.name;
        expectPageOneThenPageTwo(race, *list, "pc_index", 4, page(fourStates(now, "新页二"), rt::Json::array(), 91));
        // The last row comes from the new category's page two, so page two followed the pull's
        // page 1.
        EXPECT_EQ(subtitles().back(), "新页二四") << race.name;
    }
}

// A pull that fails leaves the pages shown as they were, so the next load-more goes on after them.
TEST_F(CategoryPageTest, AFailedPullKeepsThePagesShownAndTheNextLoadMoreGoesOnAfterThem) {
    // Two pages shown first, so the failed pulls have page 2 to keep.
    double now = clock->now();
    server.setReply("pc_index", page(fourStates(now, "一页"), rt::Json::array(), 91));
    open(5);
    server.setReply("pc_index", page(fourStates(now, "二页"), rt::Json::array(), 91));
    list->footer()->beginRefreshing();
    pass(0.1);
    ASSERT_EQ(list->channels().size(), 8u);

    for (const char* failure : {"connection closed", "refused"}) {
        if (std::string(failure) == "connection closed")
            server.setClose("pc_index");
        else
            server.setReply("pc_index", {{"code", 7}, {"msg", "稍后再试"}});
        list->header()->beginRefreshing();
        pass(OrvHeaderRefresh::kFastAnimationDuration);
        // The pull asks for page 1, yet its failure keeps pageIndex at 2 and all 8 rows.
        EXPECT_EQ(server.lastRequest("pc_index")->params["page"], 1) << failure;
        EXPECT_EQ(list->channels().size(), 8u) << failure;
        EXPECT_EQ(list->pageIndex(), 2) << failure;
    }
    server.setReply("pc_index", page(fourStates(now, "三页"), rt::Json::array(), 91));
    list->footer()->beginRefreshing();
    pass(0.1);
    // The load-more goes on from page 2, not from the page 1 the failed pull asked for.
    EXPECT_EQ(server.lastRequest("pc_index")->params["page"], 3) << "page 2 is shown already";
    ASSERT_EQ(list->channels().size(), 12u);
    EXPECT_EQ(list->channels()[8]->pg_subtitle, "三页一");
}

// Category 5 opens and is cached before the change.
TEST_F(CategoryPageTest, ACategoryChangeLoadsTheNewOneAndTheOldRepliesAreNeitherShownNorCached) {
    double now = clock->now();
    rt::Json five = page(fourStates(now, "五"), rt::Json::array(), 4);
    server.setReply("pc_index", five);
    open(5);
    size_t before = server.requestCount("pc_index");
    // Handing the page the id it already shows sends no request.
    list->updateDataWithCategoryId(5);
    settle();
    EXPECT_EQ(server.requestCount("pc_index"), before) << "the same id sends nothing";

    // A slow refresh of category 5, then the tab hands the page category 7.
    server.setReply("pc_index", page(fourStates(now, "五新"), rt::Json::array(), 4));
    // The refresh of category 5 is answered 0.5 seconds late, after the change to 7 has sent its
    // own request.
    server.setDelay("pc_index", 0.5);
    list->header()->beginRefreshing();
    loop.advance(OrvHeaderRefresh::kFastAnimationDuration);
    ASSERT_TRUE(loop.runUntil([&] { return server.requestCount("pc_index") == before + 1; }, 5.0));
    rt::Json seven = page(fourStates(now, "七"), rt::Json::array(), 4);
    server.setReply("pc_index", seven);
    list->updateDataWithCategoryId(7);
    // The change alone does not clear the old rows.
    EXPECT_EQ(subtitles()[0], "五一") << "the rows stay until the reply";
    settle();
    // The predicate never holds, so the loop runs the whole 0.7 seconds, past the 0.5 delay of
    // category 5's reply.
    loop.runUntil([] { return false; }, 0.7); // the slow reply would have come by now
    settle();
    ASSERT_EQ(server.requestCount("pc_index"), before + 2);
    EXPECT_EQ(server.lastRequest("pc_index")->params["pc_id"], 7);
    EXPECT_EQ(server.lastRequest("pc_index")->params["page"], 1);
    EXPECT_EQ(subtitles()[0], "七一");
    // Category 5's late reply is neither cached nor shown, so the file still holds its first page.
    EXPECT_EQ(*cached(5), five) << "category 5's cache keeps its last good page";
    EXPECT_EQ(*cached(7), seven);
    EXPECT_FALSE(progressShowing(list->view().get()));
}

// The tab hands the page another category while a load-more of the old one is on its way, and the new one's first
// page comes to nothing: none of the old category stays under it and nothing extends it; the network error's tap
// asks for the new category's first page, and its pages follow from there.
TEST_F(CategoryPageTest, ANewCategoryWhoseFirstPageFailsKeepsNothingOfTheOldOne) {
    double now = clock->now();
    const std::vector<std::pair<const char*, rt::Json>> failures = {
        {"server error", nullptr},
        {"refused", {{"code", 7}, {"msg", "稍后再试"}}},
    };
    // Ids from 301 on, and the new category at id plus 1000, so no two cases share a cache.
    int64_t pcId = 300;
    for (const auto& [name, refusal] : failures) {
        server.setReply("pc_index", page(fourStates(now, "五"), rt::Json::array({banner("五的焦点")}), 91));
        open(++pcId);
        // Page 2 of the old category makes 8 rows before the change.
        list->footer()->beginRefreshing();
        pass(0.1);
        ASSERT_EQ(list->channels().size(), 8u) << name;

        // The old category's load-more is held, then the new category's first page joins it, and
        // both are released together with the failure.
        server.hold("pc_index");
        list->footer()->beginRefreshing();
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0)) << name;
        list->updateDataWithCategoryId(pcId + 1000);
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 2; }, 5.0)) << name;
        if (refusal.is_null())
            server.setStatus("pc_index", 502);
        else
            server.setReply("pc_index", refusal);
        server.release("pc_index");
        settle();
        // The held load-more of the old category appends nothing, though the list is empty under
        // it.
        EXPECT_TRUE(list->channels().empty()) << name << ": no row of the old category";
        EXPECT_TRUE(list->banners().empty()) << name;
        EXPECT_FALSE(list->tableView()->tableHeaderView()) << name;
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << name;
        EXPECT_TRUE(list->footer()->isHidden()) << name << ": nothing to extend";
        EXPECT_FALSE(list->footer()->isRefreshing()) << name;
        EXPECT_FALSE(list->header()->isRefreshing()) << name;
        EXPECT_TRUE(statusShows(PelDataStatusView::kNetworkErrorText)) << name;
        if (refusal.is_null())
            renderToFile(*window, "category_page_new_category_failed");

        server.setReply("pc_index", page(fourStates(now, "七"), rt::Json::array(), 91));
        // The overlay's tap asks for the new category's first page.
        tap(list->dataStatusView());
        settle();
        rt::Json params = server.lastRequest("pc_index")->params;
        EXPECT_EQ(params["pc_id"], pcId + 1000) << name;
        EXPECT_EQ(params["page"], 1) << name;
        EXPECT_EQ(subtitles(), (std::vector<std::string>{"七一", "七二", "七三", "七四"})) << name;
        EXPECT_TRUE(list->dataStatusView()->isHidden()) << name;
        server.setReply("pc_index", page(fourStates(now, "七页二"), rt::Json::array(), 91));
        list->footer()->beginRefreshing();
        pass(0.1);
        // Page 2 follows from the new category's page 1, with none skipped.
        EXPECT_EQ(server.lastRequest("pc_index")->params["page"], 2) << name << ": no page of the new category skipped";
        EXPECT_EQ(list->channels().size(), 8u) << name;
    }
}

// A page the tab hands another category shows that category's rows, not what its overlay said of the old one.
TEST_F(CategoryPageTest, ANewCategorysRowsTakeThePlaceOfTheOldCategorysStatus) {
    double now = clock->now();
    struct Case {
        const char* name;
        bool transportFailure;
        rt::Json reply;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"no data", false, page(rt::Json::array(), rt::Json::array(), 0), PelDataStatusView::kNoDataText},
        {"refused", false, {{"code", 3}}, PelDataStatusView::kNoDataText},
        {"network error", true, {}, PelDataStatusView::kNetworkErrorText},
    };
    // What the next category has: banners alone, or programmes.
    const std::vector<rt::Json> next = {page(rt::Json::array(), rt::Json::array({banner("焦点")}), 0),
                                        page(fourStates(now, "新"), rt::Json::array(), 4)};
    // Ids from 201 on, one per case and next reply, so each opening starts without a cache.
    int64_t pcId = 200;
    for (const auto& c : cases) {
        for (const rt::Json& shown : next) {
            if (c.transportFailure)
                server.setStatus("pc_index", 502);
            else
                server.setReply("pc_index", c.reply);
            open(++pcId);
            // The first category leaves its overlay showing before the change.
            ASSERT_TRUE(statusShows(c.status)) << c.name;

            server.setReply("pc_index", shown);
            list->updateDataWithCategoryId(pcId + 1000);
            settle();
            // Either rows or a carousel show, since one of the two next replies has each.
            EXPECT_FALSE(list->channels().empty() && !list->tableView()->tableHeaderView()) << c.name;
            EXPECT_TRUE(list->dataStatusView()->isHidden()) << c.name << ": what the new category has shows";
        }
    }
    renderToFile(*window, "programme_lists_category_after_empty_category");
}

// A programme reserved and then cancelled on a detail page this list did not open: its row shows each change at
// once.
TEST_F(CategoryPageTest, ARowFollowsAReservationChangedElsewhere) {
    // Reservation changes made on a detail page this list did not open.
    double now = clock->now();
    server.setReply("pc_index", page(fourStates(now, "节目"), rt::Json::array(), 4));
    open(5);
    // The helper takes the fixture's pass as a function of seconds.
    auto pass = [&](double seconds) { this->pass(seconds); };
    ASSERT_EQ(stateTitle(2), "预约");
    for (bool reserve : {true, false}) {
        // The expectations show row 2 is the programme these ids name; the returned value confirms
        // the page ended reserved, then cancelled.
        ASSERT_EQ(changeReservationElsewhere(server, window, *list->navigationController(), pass, 12, 3, now + 3600),
                  reserve);
        // The expectations read state 3 as reserved and 2 as reservable.
        EXPECT_EQ(list->channels()[2]->channel_state, reserve ? 3 : 2);
        EXPECT_EQ(stateTitle(2), reserve ? "已预约" : "预约");
        EXPECT_EQ(stateTitle(1), "直播中") << "a live programme keeps its state";
    }
}

TEST_F(CategoryPageTest, ComingBackFromTheDetailPageShowsTheChangeOnTheProgrammeItself) {
    double now = clock->now();
    server.setReply("pc_index", page(fourStates(now, "节目"), rt::Json::array(), 4));
    open(5);
    window->layoutIfNeeded();
    // Tapping the reservable row pushes its detail page, which fetches the programme.
    tap(list->tableView()->cellForRowAtIndexPath({0, 2}));
    settle();
    auto navigation = list->navigationController();
    auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(server.lastRequest("get_programe_predate").has_value(), true);
    auto tapped = list->channels()[2];
    navigation->popViewController(false);
    settle();
    // The detail page's callback runs after it was popped and still reaches the row it was opened
    // for.
    detail->didBlock(true);
    EXPECT_EQ(tapped->channel_state, 3);
    EXPECT_EQ(stateTitle(2), "已预约");
    detail->didBlock(false);
    EXPECT_EQ(stateTitle(2), "预约");

    // The list was refreshed while the detail page was open: the new row is another object and keeps its state.
    tap(list->tableView()->cellForRowAtIndexPath({0, 3}));
    settle();
    detail = std::dynamic_pointer_cast<ReserveDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    auto match = list->channels()[3];
    // A refresh without its progress step replaces every row with a new object.
    list->getChannelList(false);
    settle();
    ASSERT_NE(list->channels()[3], match);
    navigation->popViewController(false);
    settle();
    // The callback changes only the object the detail page was opened with; the refreshed row
    // keeps state 2 and its title.
    detail->didBlock(true);
    EXPECT_EQ(match->channel_state, 3);
    EXPECT_EQ(list->channels()[3]->channel_state, 2);
    EXPECT_EQ(stateTitle(3), "预约");
}

} // namespace
