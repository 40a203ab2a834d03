/*
 * Tests the programme lists tab, which loads its categories with "programe_category" and gives
 * each category one page in a paging controller. A negative id gets the guide,
 * LiveAllViewController, and any other id gets a LiveDataViewController for that pc_id. The
 * fixture stubs the category, category page, channel list and guide entry replies, and open()
 * makes a fresh tab and shows it. The tests cover the menu's look and its pill during a swipe,
 * page choice by id before and after a load, reuse of page objects across reloads, and the cached
 * list shown before the server answers. They also cover the status view shown for empty or failed
 * loads and its retry.
 */
#include "CategoryReplies.h"
#include "ListsFixture.h"

#include "browse/ChannelAllView.h"
#include "browse/EpgTimeView.h"
#include "browse/LiveAllViewController.h"
#include "browse/LiveDataViewController.h"
#include "browse/LiveSortViewController.h"
#include "browse/QuinSegmentedControl.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/Utils.h"
#include "platform/rt/Timer.h"
#include "platform/store/AppFolders.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageTitleMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace CategoryReplies;

// Builds an accepted reply (code 0) whose data array keeps the given order; the page index of each
// category follows that order.
rt::Json categories(std::vector<std::pair<int64_t, std::string>> list) {
    rt::Json data = rt::Json::array();
    for (auto& [id, name] : list)
        data.push_back({{"pc_id", id}, {"pc_name", name}});
    return {{"code", 0}, {"data", data}};
}

class ProgrammeListsTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        // The -1 category sits second, so page 1 is the guide and pages 0 and 2 are category pages
        // for ids 5 and 7.
        server.setReply("programe_category", categories({{5, "体育"}, {-1, "全部频道"}, {7, "综艺"}}));
        server.setReply("pc_index", page(fourStates(clock->now(), "节目"), {banner("今晚焦点")}, 4));
        // One category of two channels, for the guide's channel picker.
        server.setReply("channel_list", {{"code", 0},
                                         {"data",
                                          {{{"cat_id", 1},
                                            {"cat_name", "央视"},
                                            {"channel_list",
                                             {{{"channel_id", 1}, {"channel_name", "CCTV-1 综合"}},
                                              {{"channel_id", 5}, {"channel_name", "CCTV-5 体育"}}}}}}}});
        // One guide entry that starts an hour after the test clock's now and ends half an hour
        // after that.
        server.setReply("epg_list", {{"code", 0},
                                     {"data",
                                      {{"epg_list",
                                        {{{"channel_id", 1},
                                          {"channel_name", "CCTV-1 综合"},
                                          {"epg_id", 9},
                                          {"epg_name", "新闻联播"},
                                          {"epg_playtime", clock->now() + 3600},
                                          {"epg_endtime", clock->now() + 5400}}}},
                                       {"total_count", 1}}}});
    }

    // With settleAfter false the test can act while replies are still held, before the first load
    // has finished.
    void open(bool settleAfter = true) {
        tab = LiveSortViewController::create();
        show(tab, settleAfter);
    }
    ui::PagingController& paging() { return tab->paging(); }
    std::vector<std::string> menuTitles() { return paging().menuView()->titles(); }

    std::shared_ptr<LiveSortViewController> tab;
};

TEST_F(ProgrammeListsTest, OnePagePerCategoryWithTheGuideForANegativeId) {
    open();
    // The category request asks with pc_id 0.
    EXPECT_EQ(server.lastRequest("programe_category")->params["pc_id"], 0);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"体育", "全部频道", "综艺"}));
    EXPECT_EQ(tab->navigationItem().titleView(), paging().menuView()) << "the menu is the navigation title";
    EXPECT_EQ(paging().menuView()->style, ui::MenuViewStyle::Flood);
    EXPECT_EQ(paging().menuView()->titleColorSelected, ui::Color::fromHex("#2f90e6"));
    EXPECT_EQ(paging().menuView()->titleColorNormal, ui::Color::fromHex("#050505"));
    // Menu titles are 14 points scaled by the screen width over 320.
    EXPECT_DOUBLE_EQ(paging().menuView()->titleSizeNormal, 14 * ui::Screen::bounds().width() / 320);
    EXPECT_EQ(paging().selectedIndex(), 0);
    auto first = std::dynamic_pointer_cast<LiveDataViewController>(paging().currentViewController());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pc_id(), 5);
    EXPECT_EQ(server.lastRequest("pc_index")->params["pc_id"], 5);
    // A successful load writes the categories to the cache file that a later launch reads first.
    ASSERT_TRUE(Utils::getLocalFileCache(LiveSortViewController::kCacheFile));
    renderToFile(*window, "programme_lists_category_page");

    paging().setSelectedIndex(1);
    settle();
    auto guide = std::dynamic_pointer_cast<LiveAllViewController>(paging().currentViewController());
    ASSERT_TRUE(guide) << "the second page is the guide";
    ASSERT_TRUE(guide->segmentedControl());
    renderToFile(*window, "programme_lists_guide");

    window->layoutIfNeeded();
    double w = ui::Screen::bounds().width();
    auto bar = guide->segmentedControl();
    // The guide's segmented control opens the channel picker from its left quarter and the day
    // picker from its right quarter; each is rendered after its roll has finished.
    tap(bar->convertPointToWindow({w / 4, bar->height() / 2}));
    pass(ChannelAllView::kRollDuration);
    renderToFile(*window, "programme_lists_guide_channel_picker");
    tap(bar->convertPointToWindow({3 * w / 4, bar->height() / 2}));
    pass(EpgTimeView::kRollDuration);
    renderToFile(*window, "programme_lists_guide_day_picker");

    paging().setSelectedIndex(2);
    settle();
    auto third = std::dynamic_pointer_cast<LiveDataViewController>(paging().currentViewController());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->pc_id(), 7);
    // One view controller is kept per category, three here.
    EXPECT_EQ(tab->viewControllers().size(), 3u);
}

TEST_F(ProgrammeListsTest, ASwipeMovesTheMenusPillWithThePage) {
    open();
    auto pages = paging().contentView();
    auto menu = paging().menuView();
    const ui::Rect first = menu->highlight()->frame();
    const ui::Rect second = menu->itemAt(1)->frame();
    const double w = pages->width();

    // A half-width drag to the left moves the pill part of the way toward the second title while
    // the selected index stays 0.
    pages->beginDragging();
    pages->dragBy({-w / 2, 0});
    ui::Rect pill = menu->highlight()->frame();
    EXPECT_GT(pill.x(), first.x()) << "the pill moves while the finger does";
    EXPECT_LT(pill.x(), second.x());
    EXPECT_EQ(paging().selectedIndex(), 0);
    // The neighbouring page must already exist, in the paging cache or in the tab's list, so the
    // drag can show it.
    ASSERT_TRUE(paging().cachedPage(1) || tab->viewControllers()[1]) << "the guide waits beside the first page";

    // The total drag is 1.25 widths, past halfway, so ending it settles on page 1 within the one
    // second passed.
    pages->dragBy({-3 * w / 4, 0});
    pages->endDragging({});
    pass(1);
    EXPECT_EQ(paging().selectedIndex(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<LiveAllViewController>(paging().currentViewController()));
    EXPECT_EQ(menu->selectedIndex(), 1);
    EXPECT_NEAR(menu->highlight()->frame().midX(), second.midX(), 0.5) << "the pill sits behind the guide's title";
}

TEST_F(ProgrammeListsTest, TheIdAskedForBeforeAndAfterTheLoadChoosesThePage) {
    // Holding the category reply lets setSelectedId run before any category exists.
    server.hold("programe_category");
    open(false);
    tab->setSelectedId(7);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    server.release("programe_category");
    settle();
    // The id asked for early is kept and applied when the categories arrive: id 7 is third, index
    // 2.
    EXPECT_EQ(paging().selectedIndex(), 2) << "asked for before the categories came";
    EXPECT_EQ(tab->selectedId(), 7);

    tab->setSelectedId(5);
    settle();
    EXPECT_EQ(paging().selectedIndex(), 0);
    // An id that matches no category leaves the current page and index as they are.
    tab->setSelectedId(99);
    settle();
    EXPECT_EQ(paging().selectedIndex(), 0) << "no such category: nothing moves";
    // After the unmatched request, a reload goes back to page 0.
    tab->resolveCategoryData(categories({{5, "体育"}, {-1, "全部频道"}, {7, "综艺"}}));
    settle();
    EXPECT_EQ(paging().selectedIndex(), 0) << "the next load shows the first page";

    // Two categories with the kept id: a load shows the later, setSelectedId the earlier.
    tab->setSelectedId(8);
    tab->resolveCategoryData(categories({{3, "甲"}, {8, "乙"}, {4, "丙"}, {8, "丁"}}));
    settle();
    // With id 8 kept across the load, the load lands on the later match, index 3, while
    // setSelectedId below picks the earlier one, index 1.
    EXPECT_EQ(paging().selectedIndex(), 3);
    tab->setSelectedId(8);
    settle();
    EXPECT_EQ(paging().selectedIndex(), 1);
}

TEST_F(ProgrammeListsTest, PagesAreKeptAcrossReloadsAndAReusedPageLoadsItsNewCategory) {
    open();
    auto first = paging().currentViewController();
    size_t before = server.requestCount("pc_index");
    tab->resolveCategoryData(categories({{5, "体育"}, {-1, "全部频道"}, {7, "综艺"}}));
    settle();
    // A reload reuses the page object at the same index instead of making a new one.
    EXPECT_EQ(paging().currentViewController(), first) << "the same page object";
    EXPECT_EQ(server.requestCount("pc_index"), before) << "same category: nothing sent";

    // The first page now gets category 6, so the reused page switches its pc_id and sends a new
    // pc_index request.
    tab->resolveCategoryData(categories({{6, "电影"}, {-1, "全部频道"}}));
    settle();
    EXPECT_EQ(paging().currentViewController(), first);
    EXPECT_EQ(std::dynamic_pointer_cast<LiveDataViewController>(first)->pc_id(), 6);
    EXPECT_EQ(server.lastRequest("pc_index")->params["pc_id"], 6);
    EXPECT_EQ(tab->viewControllers().size(), 3u) << "entries are kept for indexes that went away";
}

TEST_F(ProgrammeListsTest, CacheFirstThenServerAndTheStatesWithNothingShown) {
    // Two cached categories are shown while the server reply is held, so what appears first must
    // come from the cache.
    ASSERT_TRUE(
        Utils::setLocalFileCache(categories({{5, "缓存体育"}, {7, "缓存综艺"}}), LiveSortViewController::kCacheFile));
    server.hold("programe_category");
    open(false);
    ASSERT_TRUE(loop.runUntil([&] { return menuTitles().size() == 2; }, 5.0));
    EXPECT_EQ(menuTitles()[0], "缓存体育");
    // Showing cached titles does not bring up the progress indicator.
    EXPECT_FALSE(progressShowing(tab->view().get()));
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    server.release("programe_category");
    settle();
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"体育", "全部频道", "综艺"}));

    struct Case {
        const char* name;
        // A non-zero status makes the server fail the request with that HTTP status instead of
        // replying.
        int status; // 0: the reply below
        rt::Json reply;
        const char* shown;
    };
    // A refused code, an empty list and data that is not a list all show the no-data text, and a
    // failed transport shows the network error text.
    const std::vector<Case> cases = {
        {"refused", 0, {{"code", 1}, {"msg", "x"}}, PelDataStatusView::kNoDataText},
        {"empty list", 0, {{"code", 0}, {"data", rt::Json::array()}}, PelDataStatusView::kNoDataText},
        {"data not a list", 0, {{"code", 0}, {"data", {{"a", 1}}}}, PelDataStatusView::kNoDataText},
        {"transport failure", 500, {}, PelDataStatusView::kNetworkErrorText}, // last: its retry is tried below
    };
    for (const auto& c : cases) {
        // Each round starts without the cache file, so only the server reply can fill the menu.
        std::filesystem::remove(store::AppFolders::cachesDir() / LiveSortViewController::kCacheFile);
        if (c.status)
            server.setStatus("programe_category", c.status);
        else
            server.setReply("programe_category", c.reply);
        open();
        // None of these replies gives a menu title, and the status view shows instead, without the
        // progress indicator.
        EXPECT_TRUE(menuTitles().empty()) << c.name;
        EXPECT_FALSE(tab->dataStatusView()->isHidden()) << c.name;
        EXPECT_EQ(tab->dataStatusView()->stateLabel()->text(), c.shown) << c.name;
        EXPECT_FALSE(progressShowing(tab->view().get())) << c.name;
    }
    // After the transport failure, tapping the status view asks again. The new reply fills the
    // menu and hides the status view.
    server.setReply("programe_category", categories({{5, "体育"}}));
    tap(tab->dataStatusView());
    settle();
    EXPECT_EQ(menuTitles(), std::vector<std::string>{"体育"});
    EXPECT_TRUE(tab->dataStatusView()->isHidden());
}

} // namespace
