/*
 * Drives the channels tab, a row of category chips over a paged grid of channels, against the
 * fixture's scripted server, and checks what it shows, asks for and caches. Each test sets the
 * replies for "channel_category" and "channel_list" before opening the screen. Held replies,
 * delays and failures let a test order the chips' answer, the grid's pages and the taps in
 * between. The helpers read state back through the controller's accessors, the local file cache
 * and the cells, so a test checks both the model and what is drawn.
 */
#include "BrowseFixture.h"

#include "browse/ChannelCategoryCell.h"
#include "browse/ChannelItemCell.h"
#include "browse/ChannelViewController.h"
#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/TouchSimulator.h"
#include "player/PlayViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a successful category reply of n chips with ids counting up from 100, so chip i's grid
// request must carry "cat_id" 100 + i; the names repeat every 14 chips.
rt::Json categories(int n) {
    static const char* names[] = {"央视", "卫视", "体育", "少儿", "新闻", "电影", "地方",
                                  "高清", "纪实", "财经", "音乐", "戏曲", "购物", "外语"};
    rt::Json list = rt::Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"cat_id", 100 + i}, {"cat_name", names[i % 14]}});
    return {{"code", 0}, {"msg", ""}, {"data", list}};
}

// A page of channels named after a tag, so a test can tell whose reply the grid shows.
rt::Json channels(const std::string& tag, int n, int total) {
    // Channel ids run from 1 to n, and total_count may exceed n (30 of 91, say) so the footer
    // still has pages to ask for.
    rt::Json list = rt::Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"channel_id", i + 1},
                        {"channel_name", tag + "-" + std::to_string(i + 1)},
                        {"live", "正在播出的节目"},
                        {"live_picurl", ""}});
    return {{"code", 0}, {"msg", ""}, {"data", {{"channel_list", list}, {"total_count", total}}}};
}

class ChannelsTest : public BrowseTest {
protected:
    // Shows the screen on tab 1 of the shell and settles, so the category reply and the first page
    // it triggers have both been handled before a test looks.
    void open() {
        screen = ChannelViewController::create();
        showInShell(screen, 1);
        settle();
    }

    std::vector<std::string> gridNames() const {
        std::vector<std::string> out;
        for (const auto& c : screen->channels())
            out.push_back(c->channel_name);
        return out;
    }
    // Reads the first channel name of the page kept in the channel cache file, or returns a
    // default-constructed string when there is no file; tests use it to tell which reply was
    // written to the cache.
    std::string firstCachedName() {
        auto cached = Utils::getLocalFileCache(ChannelViewController::kChannelCache);
        if (!cached)
            return {};
        return (*cached)["data"]["channel_list"][0]["channel_name"].get<std::string>();
    }
    // Selects through the collection view's user-selection call, which skips hit-testing; touch
    // goes through the window instead.
    void tapChip(int i) { screen->categoryView()->userSelectItemAtIndexPath(ui::IndexPath::forItem(i, 0)); }
    // A finger on the view, through the window.
    void touch(const std::shared_ptr<ui::View>& view) {
        // ASSERT_TRUE in a void helper returns from the helper only; the test carries on but is
        // marked failed.
        ASSERT_TRUE(view);
        ui::TouchSimulator(window).tap(view);
    }

    std::shared_ptr<ChannelViewController> screen;
};

TEST_F(ChannelsTest, ChipRowsAndAreaHeightFollowTheCategories) {
    struct Case {
        int categories;
        int chips;
        double height;
    };
    // The heights fit four chips a row: one row is 56, two rows 99, three rows 142, each further
    // row adding 43. Thirteen categories still give 12 chips, so the chip count stops there.
    for (const Case& c :
         std::vector<Case>{{3, 3, 56}, {4, 4, 56}, {5, 5, 99}, {8, 8, 99}, {12, 12, 142}, {13, 12, 142}}) {
        server.setReply("channel_category", categories(c.categories));
        server.setReply("channel_list", channels("甲", 2, 2));
        open();
        EXPECT_EQ(screen->categoryView()->numberOfItemsInSection(0), c.chips) << c.categories << " categories";
        EXPECT_DOUBLE_EQ(screen->categoryView()->frame().height(), c.height) << c.categories << " categories";
        // The grid starts one point under the chips, and the first chip is the selected one.
        EXPECT_DOUBLE_EQ(screen->channelView()->frame().y(), c.height + 1);
        auto first = std::dynamic_pointer_cast<ChannelCategoryCell>(
            screen->categoryView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->isSelected());
        EXPECT_EQ(first->titleLabel()->textColor().hex(), "#2f90e6");
        // The first grid request is for the first chip (100 + 0), page 1, 30 channels a page.
        auto params = server.lastRequest("channel_list")->params;
        EXPECT_EQ(params["cat_id"], 100);
        EXPECT_EQ(params["page"], 1);
        EXPECT_EQ(params["perPageSize"], 30);
        // Clearing the root view controller ends this screen before the next case opens a fresh
        // one.
        window->setRootViewController(nullptr);
    }
}

TEST_F(ChannelsTest, CachesShowFirstThenTheServerRefreshes) {
    // Both caches are written before the screen exists, so anything shown before a reply can only
    // come from them.
    Utils::setLocalFileCache(categories(5), ChannelViewController::kCategoryCache);
    Utils::setLocalFileCache(channels("缓存", 4, 4), ChannelViewController::kChannelCache);
    // The category reply is held until release, and the grid asks for its page only once the
    // categories answer, so no "channel_list" request can be counted before the release.
    server.hold("channel_category");
    server.setReply("channel_category", categories(2));
    server.setReply("channel_list", channels("新", 3, 3));
    screen = ChannelViewController::create();
    showInShell(screen, 1);
    // The cached copy is parsed on the global queue: the loop runs, the queue drains, and the loop
    // runs again so the parsed results reach the screen before layout.
    loop.runUntilIdle();
    rt::GlobalQueue::instance().waitIdle(5.0);
    loop.runUntilIdle();
    window->layoutIfNeeded();

    // Before any reply: the cached chips and grid, with the progress notice over them all the same.
    EXPECT_EQ(screen->categorys().size(), 5u);
    // Five cached chips make two rows, hence 99.
    EXPECT_DOUBLE_EQ(screen->categoryView()->frame().height(), 99);
    EXPECT_EQ(gridNames().front(), "缓存-1");
    EXPECT_TRUE(spinnerOn(*screen->view()));
    EXPECT_EQ(server.requestCount("channel_list"), 0u);

    server.release("channel_category");
    settle();
    EXPECT_EQ(screen->categorys().size(), 2u);
    // The server's two chips make one row, 56 high; its 3 of 3 channels leave no page for the
    // footer, and its first page replaced the cached one.
    EXPECT_DOUBLE_EQ(screen->categoryView()->frame().height(), 56);
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"新-1", "新-2", "新-3"}));
    EXPECT_FALSE(spinnerOn(*screen->view()));
    EXPECT_EQ(firstCachedName(), "新-1");
    EXPECT_TRUE(screen->footer()->isHidden());
}

// The server empties the categories while a load-more of the cached grid is on its way: the grid, its chips and
// its footer go at once, and the late page is dropped instead of filling a grid under "暂无数据~".
TEST_F(ChannelsTest, AChannelPageOnItsWayWhenTheCategoriesAreEmptiedIsDropped) {
    // Thirty cached channels of 91 leave pages to load, so the footer shows once the cached grid
    // is in.
    Utils::setLocalFileCache(categories(5), ChannelViewController::kCategoryCache);
    Utils::setLocalFileCache(channels("缓存", 30, 91), ChannelViewController::kChannelCache);
    server.hold("channel_category");
    server.hold("channel_list");
    server.setReply("channel_category", {{"code", 0}, {"msg", ""}, {"data", rt::Json::array()}});
    server.setReply("channel_list", channels("迟到", 30, 91));
    screen = ChannelViewController::create();
    showInShell(screen, 1);
    // runUntil gives false if the condition is not met within 5 seconds, and the ASSERT stops the
    // test there.
    ASSERT_TRUE(loop.runUntil([&] { return screen->channels().size() == 30 && !screen->footer()->isHidden(); }, 5.0));

    screen->footer()->beginRefreshing();
    // Two requests are held now: the categories and page 2 of the cached grid.
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 2; }, 5.0));
    EXPECT_EQ(server.lastRequest("channel_list")->params["page"], 2);

    server.release("channel_category");
    // The empty category reply alone clears chips, grid and footer; the page still held plays no
    // part in that.
    ASSERT_TRUE(loop.runUntil([&] { return screen->categorys().empty(); }, 5.0));
    // Drains the global queue and then the loop, so any work started by the emptying has landed
    // before the checks.
    rt::GlobalQueue::instance().waitIdle(5.0);
    loop.runUntilIdle();
    EXPECT_TRUE(screen->channels().empty());
    EXPECT_TRUE(screen->footer()->isHidden());
    EXPECT_FALSE(screen->footer()->isRefreshing()) << "the hidden footer does not wait for the dropped page";

    server.release("channel_list");
    settle();
    EXPECT_TRUE(screen->channels().empty()) << "the late page belongs to chips that are gone";
    EXPECT_EQ(screen->channelView()->numberOfItemsInSection(0), 0);
    // Status 2 is the same status the empty starts in the empty-lists tests show.
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 2);
    EXPECT_TRUE(screen->footer()->isHidden());
    EXPECT_FALSE(spinnerOn(*screen->view()));
    renderToFile(*window, "channels_emptied_while_a_page_was_on_its_way");
}

// Two chips whose replies arrive in the other order: only the chip now selected fills the grid, and a late
// reply of the first category is not cached either.
TEST_F(ChannelsTest, LateReplyOfAnEarlierChipIsDropped) {
    // Three chips, ids 100 to 102; the open caches the "首" page of chip 0.
    server.setReply("channel_category", categories(3));
    server.setReply("channel_list", channels("首", 2, 2));
    open();
    ASSERT_EQ(firstCachedName(), "首-1");

    server.setReply("channel_list", channels("迟到", 2, 2));
    // Every later "channel_list" reply comes 0.8 seconds late, so the second tap goes out while
    // the first request is still pending.
    server.setDelay("channel_list", 0.8);
    // Tapping the chip already selected still asks for its page again, taking the request count
    // from 1 to 2.
    tapChip(0);
    loop.runUntil([&] { return server.requestCount("channel_list") == 2; }, 5.0);
    server.setReply("channel_list", channels("二", 3, 3));
    tapChip(1);
    settle();

    EXPECT_EQ(screen->categoryIndex(), 1);
    // 101 is chip 1's id, 100 + 1.
    EXPECT_EQ(server.lastRequest("channel_list")->params["cat_id"], 101);
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"二-1", "二-2", "二-3"}));
    // The cache still holds the page from the open: neither the late reply for chip 0 nor chip 1's
    // page replaced it.
    EXPECT_EQ(firstCachedName(), "首-1");
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 0);
}

// A tapped chip whose first page fails or is refused keeps none of the old chip's channels: the grid empties, its
// footer hides and the network error's tap asks for the new chip's first page, whose pages follow from there. The
// same chip tapped again over its own channels keeps them when its page fails.
TEST_F(ChannelsTest, AChipWhoseFirstPageFailsKeepsNothingOfTheOldChip) {
    struct Case {
        const char* name;
        rt::Json refusal; // null: the server fails
        const char* notice;
    };
    const Case cases[] = {
        {"server error", nullptr, ChannelViewController::kNetworkFailed},
        {"refused", {{"code", 1}, {"msg", "忙"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("channel_category", categories(3));
        server.setReply("channel_list", channels("首", 30, 91));
        open();
        ASSERT_EQ(gridNames().size(), 30u);
        ASSERT_FALSE(screen->footer()->isHidden());
        // Makes the next "channel_list" answer fail in this case's way; it is set again before
        // each tap that must fail, since later replies overwrite it.
        auto fail = [&] {
            if (c.refusal.is_null())
                server.setStatus("channel_list", 500);
            else
                server.setReply("channel_list", c.refusal);
        };

        fail();
        // Chip 2 is touched through the window, so hit-testing and the cell's own handling run;
        // its request carries cat_id 102.
        touch(screen->categoryView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0)));
        settle();
        EXPECT_EQ(server.lastRequest("channel_list")->params["cat_id"], 102);
        EXPECT_TRUE(screen->channels().empty()) << "no channel of the old chip under the new one";
        EXPECT_EQ(screen->channelView()->numberOfItemsInSection(0), 0);
        EXPECT_TRUE(screen->footer()->isHidden());
        // Status 1 is what the failed start in EmptyAndFailedStartsShowTheStatusView shows.
        EXPECT_EQ(statusOf(*screen->dataStatusView()), 1);
        EXPECT_FALSE(spinnerOn(*screen->view()));
        auto chip = std::dynamic_pointer_cast<ChannelCategoryCell>(
            screen->categoryView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0)));
        ASSERT_TRUE(chip);
        EXPECT_TRUE(chip->isSelected());
        if (c.refusal.is_null())
            renderToFile(*window, "channels_new_chip_failed");

        // Tapping the status view must ask for chip 2's page 1, not carry on from the old chip's
        // page count.
        server.setReply("channel_list", channels("三", 30, 91));
        touch(screen->dataStatusView());
        settle();
        auto params = server.lastRequest("channel_list")->params;
        EXPECT_EQ(params["cat_id"], 102);
        EXPECT_EQ(params["page"], 1);
        EXPECT_EQ(gridNames().front(), "三-1");
        EXPECT_EQ(statusOf(*screen->dataStatusView()), 0);
        ASSERT_FALSE(screen->footer()->isHidden());
        // Page 2 of chip 2 follows its page 1: 60 of 91 channels.
        screen->footer()->beginRefreshing();
        settle();
        params = server.lastRequest("channel_list")->params;
        EXPECT_EQ(params["cat_id"], 102);
        EXPECT_EQ(params["page"], 2) << "no page of the new chip skipped";
        EXPECT_EQ(gridNames().size(), 60u);

        fail();
        // Re-tapping the selected chip asks for page 1 again. When that fails, the 60 channels
        // stay and the page count is not reset, so the next load-more asks for page 3 and brings
        // the grid to 90.
        touch(screen->categoryView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0)));
        settle();
        EXPECT_EQ(server.lastRequest("channel_list")->params["page"], 1);
        EXPECT_EQ(gridNames().size(), 60u) << "the same chip keeps its own channels";
        EXPECT_EQ(gridNames().front(), "三-1");
        EXPECT_EQ(noticeOn(*screen->view()), c.notice);
        EXPECT_EQ(statusOf(*screen->dataStatusView()), 0);
        ASSERT_FALSE(screen->footer()->isHidden()) << "the rest of the chip's channels can still be loaded";
        server.setReply("channel_list", channels("三", 30, 91));
        screen->footer()->beginRefreshing();
        settle();
        EXPECT_EQ(server.lastRequest("channel_list")->params["page"], 3);
        EXPECT_EQ(gridNames().size(), 90u);

        // Drops the screen and the shell and settles, so the next case starts from fresh state.
        window->setRootViewController(nullptr);
        tabs.reset();
        settle();
    }
}

TEST_F(ChannelsTest, EmptyAndFailedStartsShowTheStatusView) {
    // The categories fail, so no chips exist and no grid request follows.
    server.setStatus("channel_category", 500);
    open();
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 1);

    // Retry with no categories asks for them again.
    server.setReply("channel_category", categories(2));
    // An empty channel list without total_count.
    server.setReply("channel_list", {{"code", 0}, {"data", {{"channel_list", rt::Json::array()}}}});
    // Calls the retry handler directly with its button, without a touch.
    screen->dataStatusView()->btnRetry(*screen->dataStatusView()->retryButton());
    settle();
    EXPECT_EQ(screen->categorys().size(), 2u);
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 2);
    EXPECT_FALSE(Utils::getLocalFileCache(ChannelViewController::kChannelCache)); // an empty page is not kept

    // Code 3 with no data makes the new chip's first page fail, which brings status 1 back.
    server.setReply("channel_list", {{"code", 3}});
    tapChip(1);
    settle();
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 1);
}

// The footer follows the shared paging rule, and a load-more that fails or is refused is asked for again.
TEST_F(ChannelsTest, LoadMorePagesAndRollsBackAFailedPage) {
    // Thirty of 61 leaves two more pages, so the footer shows.
    server.setReply("channel_category", categories(2));
    server.setReply("channel_list", channels("页一", 30, 61));
    open();
    EXPECT_FALSE(screen->footer()->isHidden());

    // Each failure asks for page 2. Afterwards the page index is back at 1 and the 30 channels
    // stay, so the next try asks for page 2 again; the repeated refusal shows the rollback holds
    // more than once.
    const std::vector<std::pair<const char*, rt::Json>> failures = {
        {"server error", nullptr},
        {"refused", {{"code", 7}, {"msg", "稍后再试"}}},
        {"refused twice", {{"code", 7}, {"msg", "稍后再试"}}},
    };
    for (const auto& [name, refusal] : failures) {
        if (refusal.is_null())
            server.setStatus("channel_list", 500);
        else
            server.setReply("channel_list", refusal);
        screen->footer()->beginRefreshing();
        settle();
        EXPECT_EQ(server.lastRequest("channel_list")->params["page"], 2) << name;
        EXPECT_EQ(screen->pageIndex(), 1) << name << ": the page is given back";
        EXPECT_EQ(screen->channels().size(), 30u) << name;
        EXPECT_FALSE(screen->footer()->isRefreshing()) << name;
    }

    server.setReply("channel_list", channels("页二", 30, 61));
    screen->footer()->beginRefreshing();
    settle();
    EXPECT_EQ(server.lastRequest("channel_list")->params["page"], 2);
    EXPECT_EQ(screen->channels().size(), 60u);
    // Page 2's first channel follows page 1's thirty, at index 30.
    EXPECT_EQ(screen->channels()[30]->channel_name, "页二-1");
    EXPECT_FALSE(screen->footer()->isHidden());

    // The total shrank under the page shown: the footer goes instead of asking for pages that are not there.
    server.setReply("channel_list", channels("页三", 1, 40));
    // One channel with a total of 40: three pages of 30 already reach past 40, so the index stays
    // at 3 and no further page is offered.
    screen->footer()->beginRefreshing();
    settle();
    EXPECT_EQ(screen->pageIndex(), 3);
    EXPECT_TRUE(screen->footer()->isHidden());
    EXPECT_EQ(firstCachedName(), "页一-1"); // only first pages are cached
}

TEST_F(ChannelsTest, ChannelTapPlaysAndTheTabRenders) {
    // Seven categories give two rows of chips; tapping chip 1 reloads the grid with the same nine
    // channels.
    server.setReply("channel_category", categories(7));
    server.setReply("channel_list", channels("频道", 9, 9));
    open();
    tapChip(1);
    settle();
    auto cell = std::dynamic_pointer_cast<ChannelItemCell>(
        screen->channelView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), "频道-1");
    EXPECT_EQ(cell->descLabel()->text(), "正在播出的节目");
    renderToFile(*window, "browse/channels_tab");

    // channel_detail answers with code 1, yet selecting a channel presents the player at once,
    // without a settle in between.
    server.setReply("channel_detail", {{"code", 1}});
    screen->channelView()->userSelectItemAtIndexPath(ui::IndexPath::forItem(2, 0));
    auto play = std::dynamic_pointer_cast<PlayViewController>(tabs->presentedViewController());
    ASSERT_TRUE(play);
    // Channel ids start at 1, so item 2 is channel 3.
    EXPECT_EQ(play->channel_id(), 3);
    EXPECT_EQ(play->pg_id(), 0);
    // Dismissing and settling lets any request the player started finish before teardown.
    screen->dismissViewController(false);
    settle();
}

} // namespace
