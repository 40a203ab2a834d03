/*
 * Tests the home page controller against a scripted local server. Tests script the "index" request
 * (and, where needed, others), show the page on tab 0 of a tab shell and settle the run loop. They
 * then check the collection view's sections and cells, the data status view, the cache file,
 * navigation, and the big cell's muted live preview. The reply builders put a word such as "旧" or
 * "新" into every name, so the cached copy and the server copy can be told apart by programme name.
 * HomeTest adds helpers that scroll to, read and tap items. SlowCacheHome holds one parse so the
 * order of the two copies can be forced, and HomePreviewTest runs a local stream server around
 * each test.
 */
#include "BrowseFixture.h"
#include "ParseGate.h"
#include "ReserveElsewhere.h"

#include "app/MainTabBarController.h"

#include "browse/HomeBillCell.h"
#include "browse/HomeLivePlayCell.h"
#include "browse/HomeMoreBillCell.h"
#include "browse/HomeSportsCell.h"
#include "browse/HomeViewController.h"
#include "browse/LiveDataViewController.h"
#include "browse/LiveSortViewController.h"
#include "browse/MediaCell.h"
#include "core/ui/BaseButton.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "core/util/Utils.h"
#include "mine/ReserveDetailViewController.h"
#include "nearby/NearbyViewController.h"
#include "platform/device/Device.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/VideoLayer.h"
#include "player/PlayViewController.h"
#include "support/StreamServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Times are in seconds. Every start and end in the replies is an offset from this value, and the
// offset decides whether an item counts as live, ended or still ahead.
constexpr double kNow = 1700000000.0; // the test clock's start

// Builds one live item whose names carry the tag and id; for example live(3, "新") gives pr_name
// "新节目3" and pg_id 30. The default window runs from ten minutes before kNow to ten minutes after,
// so the item is playing.
rt::Json live(int id, const std::string& tag, double start = kNow - 600, double end = kNow + 600) {
    return {{"channel_id", id},     {"channel_name", tag + "频道" + std::to_string(id)},
            {"pg_id", id * 10},     {"pr_name", tag + "节目" + std::to_string(id)},
            {"pr_playtime", start}, {"pr_endtime", end},
            {"pr_picurl", ""}};
}

// Builds one programme to reserve, lasting 3600 s from its start, with pg_id = id * 10. The
// reservation tests rely on that, passing channel * 10 as the programme.
rt::Json bill(int id, const std::string& tag, double start, int addtype = 1) {
    rt::Json b = {{"channel_id", id},      {"channel_name", tag + "台" + std::to_string(id)},
                  {"pg_id", id * 10},      {"pg_name", tag + "预约" + std::to_string(id)},
                  {"pg_playtime", start},  {"pg_endtime", start + 3600},
                  {"pg_addtype", addtype}, {"pg_subtitle", "精彩节目"}};
    // Type 2 is a match: pg_extend lists two teams, and the sports cell shows the second one,
    // "上海队", as its b-side name.
    if (addtype == 2)
        b["pg_extend"] = {{{"team_name", "北京队"}, {"team_logo", ""}}, {{"team_name", "上海队"}, {"team_logo", ""}}};
    return b;
}

// A whole "index" reply; the top item's route is given by the test.
rt::Json homeReply(const std::string& tag, const std::string& routeUrl = "") {
    rt::Json top = live(1, tag);
    top["route"] = rt::Json::array();
    if (!routeUrl.empty())
        top["route"].push_back({{"channel_id", 1}, {"channel_route_url", routeUrl}, {"channel_route_type", 1}});
    rt::Json liveList = rt::Json::array();
    for (int i = 2; i <= 6; ++i) // five: the last is trimmed
        liveList.push_back(live(i, tag));
    // The second list item (channel 3) ended an hour ago. Since the big cell takes item 0 of its
    // section, this item is drawn at item 2 and shows "已结束".
    liveList[1]["pr_playtime"] = kNow - 7200; // ended
    liveList[1]["pr_endtime"] = kNow - 3600;
    return {
        {"code", 0},
        {"msg", ""},
        {"data",
         {{"slide",
           {{{"slide_title", "周末体育大放送"}, {"slide_type", 1}, {"channel_id", 12}, {"slide_picture", ""}}}},
          {"category",
           {{{"pc_id", 7}, {"pc_name", "体育"}, {"pc_type", 0}},
            {{"pc_id", 0}, {"pc_name", "频道"}, {"pc_type", 1}},
            {{"pc_id", 9}, {"pc_name", "电影"}, {"pc_type", 0}},
            {{"pc_id", 3}, {"pc_name", "少儿"}, {"pc_type", 5}}}},
          {"recommend", {{"top", top}, {"list", liveList}}},
          {"predate_list",
           {{"programe_list", {bill(20, tag, kNow + 3600), bill(21, tag, kNow + 7200), bill(22, tag, kNow + 9000)}}}},
          {"programe_list",
           {{"programe_list",
             {bill(30, tag, kNow + 3600, 2), bill(31, tag, kNow + 5400), bill(32, tag, kNow - 9000)}}}}}}};
}

// Keeps the page under test in screen, so helpers and tests reach the same instance. A test that
// builds its own shell reassigns it.
class HomeTest : public BrowseTest {
protected:
    // With no page given a fresh one is created. settle() lets the first load and its reply finish
    // before the test reads anything.
    void open(std::shared_ptr<HomeViewController> page = nullptr) {
        screen = page ? page : HomeViewController::create();
        showInShell(screen, 0);
        settle();
    }

    std::shared_ptr<ui::CollectionView> collection() { return screen->collectionView(); }
    // dynamic_pointer_cast gives null when the cell is of another class, so an ASSERT_TRUE on the
    // result checks the cell's class as well as its presence.
    template <class Cell> std::shared_ptr<Cell> cellAt(int section, int item) {
        return std::dynamic_pointer_cast<Cell>(
            collection()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section)));
    }
    // Scrolls the item into view so it has a cell.
    void reveal(int section, int item) {
        collection()->scrollToItemAtIndexPath(ui::IndexPath::forItem(item, section), ui::CollectionScrollPosition::Top,
                                              false);
        // Without this layout pass the cells for the new offset would not be made yet, and cellAt
        // would find nothing.
        window->layoutIfNeeded();
    }
    // Selection goes through the user path, as a finger tap does, so the page's select handler
    // runs. settle() then lets any push, presentation or tab switch finish.
    void tapItem(int section, int item) {
        reveal(section, item);
        collection()->userSelectItemAtIndexPath(ui::IndexPath::forItem(item, section));
        settle();
    }

    std::shared_ptr<HomeViewController> screen;
};

// Checks the section layout of a full reply, its cache, and the status labels of live, ended,
// match and upcoming items.
TEST_F(HomeTest, LoadedPageShowsItsSectionsAndRenders) {
    server.setReply("index", homeReply("新"));
    open();
    auto cv = collection();
    ASSERT_EQ(cv->numberOfSections(), 6);
    // Per section: the banner; four shortcuts; the big cell plus four of the five live items; two
    // of the three upcoming programmes; the three programme rows; and the single "more" cell.
    const std::vector<int> items = {1, 4, 5, 2, 3, 1};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(cv->numberOfItemsInSection(s), items[size_t(s)]) << "section " << s;
    // Status 0 follows a good load. In later tests 1 follows a failed connection and 2 a reply
    // with no usable data.
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 0);
    EXPECT_FALSE(spinnerOn(*screen->view()));
    // The whole good reply is written to the cache file, so its "msg" field reads back as sent.
    ASSERT_TRUE(Utils::getLocalFileCache(HomeViewController::kCacheFile));
    EXPECT_EQ((*Utils::getLocalFileCache(HomeViewController::kCacheFile))["msg"], "");
    EXPECT_EQ(server.requestCount("index"), 1u);

    auto big = cellAt<HomeLivePlayCell>(2, 0);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->nameLabel()->text(), "新节目1");
    auto header = cv->supplementaryViewForElementKind(ui::CollectionView::kSectionHeader, 2);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->subviews().size(), 1u);
    // The header title keeps its leading space.
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(header->subviews()[0])->text(), " 精彩视频");
    // The banner section holds the one carousel.
    ASSERT_TRUE(screen->bannerView());
    EXPECT_TRUE(cellAt<ui::CollectionViewCell>(0, 0)->contentView()->viewWithTag(HomeViewController::kBannerTag));
    renderToFile(*window, "browse/home_loaded");

    // The ended item may sit below the visible area, so it is scrolled in first.
    reveal(2, 2);
    auto ended = cellAt<MediaCell>(2, 2);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->statusLabel()->text(), "已结束");
    // Item 1 is channel 2, whose window straddles kNow.
    EXPECT_EQ(cellAt<MediaCell>(2, 1)->statusLabel()->text(), "直播中");

    reveal(4, 0);
    auto match = cellAt<HomeSportsCell>(4, 0);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->billView()->sportsBnameLabel()->text(), "上海队");
    ASSERT_TRUE(cellAt<HomeBillCell>(4, 1));
    reveal(3, 0);
    // The first upcoming programme starts an hour after kNow, so it offers a reservation.
    EXPECT_EQ(cellAt<MediaCell>(3, 0)->statusLabel()->text(), "预约");
    renderToFile(*window, "browse/home_loaded_rows");
}

// A closed connection with no cache shows the network error. Its retry then loads, and later
// failures leave a filled page alone.
TEST_F(HomeTest, NoCacheNoConnectionShowsTheNetworkErrorAndRetryLoads) {
    server.setClose("index");
    open();
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 1);
    EXPECT_EQ(noticeOn(*screen->view()), ""); // no notice, only the status view
    EXPECT_FALSE(spinnerOn(*screen->view()));
    renderToFile(*window, "browse/home_network_error");

    server.setReply("index", homeReply("新"));
    // Holding the reply keeps the request in flight, so the spinner and the cleared status can be
    // seen before the answer arrives.
    server.hold("index");
    screen->dataStatusView()->btnRetry(*screen->dataStatusView()->retryButton());
    // heldCount reaching 1 means the retried request has reached the server.
    loop.runUntil([&] { return server.heldCount() == 1; }, 5.0);
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 0);
    EXPECT_TRUE(spinnerOn(*screen->view()));
    server.release("index");
    settle();
    EXPECT_FALSE(spinnerOn(*screen->view()));
    EXPECT_EQ(collection()->numberOfItemsInSection(2), 5);

    // A failure now keeps the lists and says nothing; a reply that is not "code" 0 keeps them too.
    server.setClose("index");
    // The page already has lists here, so neither the failure nor the code-2 reply below clears
    // them, sets a status or posts a notice.
    screen->getHomeData();
    settle();
    server.setReply("index", {{"code", 2}, {"msg", "维护中"}});
    screen->getHomeData();
    settle();
    EXPECT_EQ(collection()->numberOfItemsInSection(2), 5);
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 0);
    EXPECT_EQ(noticeOn(*screen->view()), "");
}

// A non-zero code on a page with nothing loaded shows "no data" and writes no cache.
TEST_F(HomeTest, CodeNotZeroOnAnEmptyPageShowsNoData) {
    server.setReply("index", {{"code", 5}});
    open();
    EXPECT_EQ(statusOf(*screen->dataStatusView()), 2);
    EXPECT_FALSE(Utils::getLocalFileCache(HomeViewController::kCacheFile));
    // "data" that is not a dictionary empties a filled page and is not cached.
    server.setReply("index", homeReply("新"));
    screen->getHomeData();
    settle();
    // Covers both an array "data" and a missing one. Each round first refills the page so the drop
    // is seen from six sections.
    for (const rt::Json& empty : {rt::Json{{"code", 0}, {"data", rt::Json::array()}}, rt::Json{{"code", 0}}}) {
        server.setReply("index", homeReply("新"));
        screen->getHomeData();
        settle();
        ASSERT_EQ(collection()->numberOfSections(), 6);
        server.setReply("index", empty);
        screen->getHomeData();
        settle();
        // The page falls to five sections and shows "no data".
        EXPECT_EQ(collection()->numberOfSections(), 5) << empty.dump();
        EXPECT_EQ(statusOf(*screen->dataStatusView()), 2) << empty.dump();
    }
    // The cache still holds the last good reply, so neither empty reply overwrote it.
    EXPECT_EQ((*Utils::getLocalFileCache(HomeViewController::kCacheFile))["data"]["recommend"]["top"]["pr_name"],
              "新节目1");
}

// The cached copy is shown while the server's reply is held; the server copy then replaces it.
TEST_F(HomeTest, CachedCopyShowsFirstThenTheServerReplaces) {
    Utils::setLocalFileCache(homeReply("旧"), HomeViewController::kCacheFile);
    server.setReply("index", homeReply("新"));
    server.hold("index");
    screen = HomeViewController::create();
    showInShell(screen, 0);
    // Moving past the refresh header's fast animation lets the refresh it started send its
    // request.
    loop.advance(ui::RefreshComponent::kFastAnimationDuration);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    // Waiting for the global queue lets the cached copy's parse finish, and running the loop
    // delivers its result to the page.
    rt::GlobalQueue::instance().waitIdle(5.0);
    loop.runUntilIdle();
    EXPECT_TRUE(screen->isLocalData());
    EXPECT_EQ(screen->data().playBillModel->pr_name, "旧节目1");
    EXPECT_FALSE(spinnerOn(*screen->view()));
    // While the reply is held the header stays refreshing, and no full-page spinner is shown over
    // the cached lists.
    EXPECT_TRUE(screen->refreshHeader()->isRefreshing());

    server.release("index");
    settle();
    EXPECT_FALSE(screen->isLocalData());
    EXPECT_EQ(screen->data().playBillModel->pr_name, "新节目1");
    EXPECT_FALSE(screen->refreshHeader()->isRefreshing());
}

// A page whose parse of one copy is slow (by default the cached one): it ends only when the test releases it.
class SlowCacheHome : public HomeViewController {
public:
    explicit SlowCacheHome(std::string heldName = "旧节目1") : heldName(std::move(heldName)) {}
    HomeData parseHomeData(const rt::Json& reply) const override {
        HomeData data = HomeViewController::parseHomeData(reply);
        gate.passIf(data.playBillModel && data.playBillModel->pr_name == heldName);
        return data;
    }
    bool isHolding() const { return gate.isHolding(); }
    void release() { gate.release(); }
    const std::string heldName;
    ParseGate gate;
};

// The cached copy's parse finishes only after the server copy has been shown. Its late result must
// not replace the newer lists.
TEST_F(HomeTest, SlowCacheParseNeverReplacesTheServerReply) {
    Utils::setLocalFileCache(homeReply("旧"), HomeViewController::kCacheFile);
    server.setReply("index", homeReply("新"));
    auto page = std::make_shared<SlowCacheHome>();
    screen = page;
    showInShell(screen, 0);
    // The loop is driven without waiting for the global queue, where the cached copy's parse is held.
    clock->set(clock->now() + ui::RefreshComponent::kFastAnimationDuration);
    bool shown = loop.runUntil(
        [&] { return screen->data().playBillModel && screen->data().playBillModel->pr_name == "新节目1"; }, 10.0);
    // Releasing comes before the assertion, so an early return never leaves the parse held on the
    // global queue.
    page->release();
    ASSERT_TRUE(shown);
    // Settling lets the released cached parse finish; the page must still hold the server copy.
    settle();
    EXPECT_EQ(screen->data().playBillModel->pr_name, "新节目1");
    // The front of channelArray is the first live list item, channel 2.
    EXPECT_EQ(screen->data().channelArray.front()->channel_name, "新频道2");
    EXPECT_FALSE(screen->isLocalData());
}

// Taps on shortcuts, items, the banner, the "more" button and the map button, each checked by
// where it leads.
TEST_F(HomeTest, TapsOpenByState) {
    server.setReply("index", homeReply("新"));
    open();

    // Shortcuts: 0 switches to the programme lists (its category: see the shell test below), 1 to the channels
    // tab, others nothing.
    tapItem(1, 0);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    // Each check starts again from the home tab, so the next index seen comes from the next tap
    // alone.
    tabs->setSelectedIndex(0);
    tapItem(1, 1);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    tabs->setSelectedIndex(0);
    tapItem(1, 3);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    window->layoutIfNeeded();

    // An ended item: the notice and the ended badge.
    tapItem(2, 2);
    EXPECT_EQ(noticeOn(*screen->view()), "已结束");
    EXPECT_EQ(cellAt<MediaCell>(2, 2)->statusLabel()->text(), "已结束");

    // The big cell plays its channel without a programme; a live item plays with its programme.
    server.setReply("channel_detail", {{"code", 1}});
    tapItem(2, 0);
    auto play = std::dynamic_pointer_cast<PlayViewController>(tabs->presentedViewController());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->channel_id(), 1);
    // The big cell passes only its channel, so the programme id is 0.
    EXPECT_EQ(play->pg_id(), 0);
    tabs->dismissViewController(false);
    settle();
    tapItem(2, 1);
    play = std::dynamic_pointer_cast<PlayViewController>(tabs->presentedViewController());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->channel_id(), 2);
    // Item 1 is live(2), so its programme id is 2 * 10 = 20.
    EXPECT_EQ(play->pg_id(), 20);
    tabs->dismissViewController(false);
    settle();

    // A banner tap goes through the banner actions: type 1 plays its channel.
    screen->selectViewAtIndex(*screen->bannerView(), 0);
    settle();
    play = std::dynamic_pointer_cast<PlayViewController>(tabs->presentedViewController());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->channel_id(), 12);
    tabs->dismissViewController(false);
    settle();

    // The "more" button goes to the programme lists.
    reveal(5, 0);
    auto more = cellAt<HomeMoreBillCell>(5, 0);
    ASSERT_TRUE(more);
    // Sending TouchUpInside runs the button's action, as a tap would.
    more->moreButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    tabs->setSelectedIndex(0);

    // The map button pushes the nearby map.
    auto nav = screen->navigationController();
    // perform() runs the bar button's action without a tap.
    screen->navigationItem().rightBarButtonItem()->perform();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<NearbyViewController>(nav->topViewController()));
}

// The application's own shell: a shortcut of kind 0 opens its category's page on the programme-lists tab,
// whether that tab has been shown before or not.
TEST_F(HomeTest, ACategoryShortcutOpensItsCategoryInTheApplicationsShell) {
    server.setReply("index", homeReply("新"));
    // The lists tab orders its categories by this reply, not by the home reply. So 电影 is page 1
    // and 体育 page 2, as the cases expect.
    server.setReply("programe_category", {{"code", 0},
                                          {"data",
                                           {{{"pc_id", 4}, {"pc_name", "推荐"}},
                                            {{"pc_id", 9}, {"pc_name", "电影"}},
                                            {{"pc_id", 7}, {"pc_name", "体育"}}}}});
    // Each category page gets an empty dictionary, so opening a page needs no item data.
    server.setReply("pc_index", {{"code", 0}, {"data", rt::Json::object()}});
    struct Case {
        const char* name;
        bool listsShownBefore;
        int shortcut;  // item of the shortcut section
        int64_t pcId;  // its category
        int pageIndex; // that category's place on the tab
    };
    const std::vector<Case> cases = {
        {"first visit, 体育", false, 0, 7, 2},
        {"first visit, 电影", false, 2, 9, 1},
        {"tab shown before, 体育", true, 0, 7, 2},
        {"tab shown before, 电影", true, 2, 9, 1},
    };
    // Each case builds a new shell as the window's root, so no tab state carries over from the
    // previous case.
    for (const auto& c : cases) {
        auto shell = MainTabBarController::create();
        tabs = shell;
        window->setRootViewController(shell);
        settle();
        // Returns the first controller of the navigation controller on tab i, which is that tab's
        // root page.
        auto rootOf = [&](size_t i) {
            return std::dynamic_pointer_cast<ui::NavigationController>(shell->viewControllers().at(i))
                ->viewControllers()
                .front();
        };
        screen = std::dynamic_pointer_cast<HomeViewController>(rootOf(0));
        auto lists = std::dynamic_pointer_cast<LiveSortViewController>(rootOf(2));
        ASSERT_TRUE(screen && lists) << c.name;
        // Visiting the lists tab and coming back makes it load its three categories before the
        // shortcut is tapped.
        if (c.listsShownBefore) {
            shell->setSelectedIndex(2);
            settle();
            shell->setSelectedIndex(0);
            settle();
            ASSERT_EQ(lists->categorys().size(), 3u) << c.name;
        }
        // Shortcut 0 is 体育 (pc_id 7) and shortcut 2 is 电影 (pc_id 9).
        tapItem(1, c.shortcut);
        settle();
        EXPECT_EQ(shell->selectedIndex(), 2u) << c.name;
        EXPECT_EQ(lists->selectedId(), c.pcId) << c.name;
        EXPECT_EQ(lists->paging().selectedIndex(), c.pageIndex) << c.name;
        auto page = std::dynamic_pointer_cast<LiveDataViewController>(lists->paging().currentViewController());
        ASSERT_TRUE(page) << c.name;
        EXPECT_EQ(page->pc_id(), c.pcId) << c.name;
        // Clearing the root tears the shell down before the next case builds its own.
        window->setRootViewController(nullptr);
        settle();
    }
}

// The detail page's answer lands on the item itself: shown when the page still holds it, kept on the item
// alone when a refresh replaced the lists meanwhile.
TEST_F(HomeTest, DetailAnswerUpdatesTheItemNotAStaleIndex) {
    server.setReply("index", homeReply("新"));
    open();
    auto nav = screen->navigationController();

    // Item 1 of the reserve section is bill 21, two hours ahead.
    tapItem(3, 1);
    auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    // The item is taken before the answer, to check that the answer changes this very object.
    auto item = screen->data().channelbillArray[1];
    ASSERT_TRUE(detail->didBlock);
    detail->didBlock(true);
    EXPECT_EQ(item->channel_state, BillStateReserved);
    EXPECT_EQ(cellAt<MediaCell>(3, 1)->statusLabel()->text(), "已预约");
    nav->popViewController(false);
    settle();
    // Reloading rebuilds the cells from the lists, so the reserved state must live on the item,
    // not only on the drawn cell.
    collection()->reloadData();
    window->layoutIfNeeded();
    reveal(3, 1);
    EXPECT_EQ(cellAt<MediaCell>(3, 1)->statusLabel()->text(), "已预约"); // kept when drawn again from the lists

    // A programme row, then a refresh whose lists put another programme at that place before the answer comes.
    tapItem(4, 1);
    detail = std::dynamic_pointer_cast<ReserveDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    auto row = screen->data().billArray[1];
    rt::Json reordered = homeReply("换");
    // Swapping rows 1 and 2 puts bill 32, started 2.5 h before kNow, at index 1, so that place now
    // shows an ended programme.
    std::swap(reordered["data"]["programe_list"]["programe_list"][1],
              reordered["data"]["programe_list"]["programe_list"][2]);
    server.setReply("index", reordered);
    screen->getHomeData();
    settle();
    // The answer arrives after the refresh. It must reach the row taken before, not whatever now
    // sits at index 1.
    detail->didBlock(true);
    EXPECT_EQ(row->channel_state, BillStateReserved);
    EXPECT_NE(screen->data().billArray[1]->channel_state, BillStateReserved);
    nav->popViewController(false);
    settle();
    reveal(4, 1);
    auto shown = cellAt<HomeBillCell>(4, 1);
    ASSERT_TRUE(shown);
    // The row now drawn at that place is the ended programme, untouched by the answer.
    EXPECT_EQ(shown->billView()->statusBtn()->currentTitle(), "已结束");
}

// A programme reserved and then cancelled on a detail page the home page did not open: its item or row shows each
// change at once, and keeps it when drawn again from the lists.
TEST_F(HomeTest, ItemsFollowAReservationChangedElsewhere) {
    server.setReply("index", homeReply("新"));
    open();
    auto nav = screen->navigationController();
    // Moves the clock forward and settles. The helper calls it so its own transitions can finish.
    auto pass = [&](double seconds) {
        loop.advance(seconds);
        settle();
    };
    struct Case {
        const char* name;
        int section;
        int item;
        int64_t channel;
        double start;
    };
    // The programme id is channel * 10, as bill() sets it. The start times match bills 20 and 31.
    const std::vector<Case> cases = {{"programme to reserve", HomeLayout::Reserve, 0, 20, kNow + 3600},
                                     {"programme row", HomeLayout::Programme, 1, 31, kNow + 5400}};
    for (const Case& c : cases) {
        auto title = [&] {
            if (c.section == HomeLayout::Reserve)
                return cellAt<MediaCell>(c.section, c.item)->statusLabel()->text();
            return cellAt<HomeBillCell>(c.section, c.item)->billView()->statusBtn()->currentTitle();
        };
        auto item = c.section == HomeLayout::Reserve ? screen->data().channelbillArray[size_t(c.item)]
                                                     : screen->data().billArray[size_t(c.item)];
        reveal(c.section, c.item);
        ASSERT_EQ(title(), "预约") << c.name;
        // The helper's result is compared with true, then false: the first pass reserves and the
        // second cancels the same programme.
        for (bool reserve : {true, false}) {
            ASSERT_EQ(changeReservationElsewhere(server, window, *nav, pass, c.channel, c.channel * 10, c.start),
                      reserve)
                << c.name;
            EXPECT_EQ(item->channel_state, reserve ? BillStateReserved : BillStateReservable) << c.name;
            EXPECT_EQ(title(), reserve ? "已预约" : "预约") << c.name << ": the shown cell follows";
            if (reserve)
                renderToFile(*window, std::string("home_") + (c.section == HomeLayout::Reserve ? "item" : "row") +
                                          "_reserved_elsewhere");
            // After each change the cells are rebuilt from the lists, to show the state was kept
            // on the item.
            collection()->reloadData();
            window->layoutIfNeeded();
            reveal(c.section, c.item);
            EXPECT_EQ(title(), reserve ? "已预约" : "预约") << c.name << ": drawn again from the lists";
        }
    }
}

// The muted preview of the big cell, against the stream stand-in.
class HomePreviewTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // start() returning 0 means the server could not start, and segmentError() tells why.
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        // The page's preview requests are sent to this local server, so tests can count its
        // playlist requests.
        stream.installAsStreamService();
    }
    void TearDown() override {
        // The base fixture is torn down before the stream server stops.
        HomeTest::TearDown();
        stream.stop();
    }
    std::shared_ptr<HomeLivePlayCell> bigCell() { return cellAt<HomeLivePlayCell>(2, 0); }
    StreamServer stream;
};

// The preview starts muted from the route URL, fills the picture area, and stops after thirty
// seconds. The same item does not start it again.
TEST_F(HomePreviewTest, PlaysMutedFromTheStreamAndStopsAfterThirtySeconds) {
    const std::string url = stream.liveUrl("home");
    server.setReply("index", homeReply("新", url));
    open();
    auto cell = bigCell();
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->player());
    EXPECT_TRUE(cell->player()->isMuted());
    EXPECT_EQ(cell->playUrl(), url);
    ASSERT_TRUE(loop.runUntil(
        [&] { return cell->playerItem() && cell->playerItem()->status() == media::PlayerItemStatus::ReadyToPlay; },
        15.0));
    // The picture area exactly: the cell less its 35 u name strip, under the live badge.
    const double u = 375.0 / 320;
    ASSERT_TRUE(cell->playerLayer());
    EXPECT_NEAR(cell->playerLayer()->frame().height(), cell->bounds().height() - 35 * u, 1e-6);
    // The player layer is the picture view's first sublayer, so it is drawn under the live badge.
    EXPECT_EQ(cell->picImageView()->layer()->sublayers().front(), cell->playerLayer());
    EXPECT_FALSE(stream.playlistHits().empty());
    if (loop.runUntil([&] { return cell->playerLayer()->currentFrame() != nullptr; }, 10.0))
        renderToFile(*window, "browse/home_live_preview");

    // At 29 s the preview still plays; at 30.5 s it has stopped and its layer is gone.
    loop.advance(29);
    EXPECT_TRUE(cell->player());
    loop.advance(1.5);
    EXPECT_FALSE(cell->player());
    EXPECT_FALSE(cell->playerLayer());
    // The URL stays on the cell after the stop. That is how the next reply with the same item
    // knows not to start it again.
    EXPECT_EQ(cell->playUrl(), url);

    // The same item again does not start it again.
    screen->getHomeData();
    settle();
    EXPECT_FALSE(bigCell()->player());
}

// The same preview survives refreshes and scrolling. A new channel replaces it, a covering screen
// stops it, and an off-screen reply waits for the page.
TEST_F(HomePreviewTest, KeepsPlayingWhileThePageIsShownAndStopsWhenItLeaves) {
    const std::string url = stream.liveUrl("home");
    server.setReply("index", homeReply("新", url));
    open();
    ASSERT_TRUE(bigCell());
    auto player = bigCell()->player();
    ASSERT_TRUE(player);

    // A refresh with the same channel (pull-to-refresh or any later reply) and a scroll away and back.
    screen->refreshHeader()->beginRefreshing();
    loop.advance(ui::RefreshComponent::kFastAnimationDuration);
    settle();
    EXPECT_EQ(server.requestCount("index"), 2u);
    ASSERT_TRUE(bigCell());
    EXPECT_EQ(bigCell()->player(), player) << "the same preview, not a new one";
    reveal(5, 0);
    // Scrolling to the last section moves the big cell out of view, so cellAt finds no cell.
    EXPECT_FALSE(bigCell()) << "scrolled out of view";
    reveal(0, 0);
    ASSERT_TRUE(bigCell());
    EXPECT_EQ(bigCell()->player(), player);
    if (loop.runUntil([&] { return bigCell()->playerLayer() && bigCell()->playerLayer()->currentFrame(); }, 10.0))
        renderToFile(*window, "browse/home_live_preview_after_refresh");

    // Another channel replaces it.
    const std::string other = stream.liveUrl("other");
    server.setReply("index", homeReply("新", other));
    screen->getHomeData();
    settle();
    ASSERT_TRUE(bigCell()->player());
    // A new route URL gives a new player.
    EXPECT_NE(bigCell()->player(), player);
    EXPECT_EQ(bigCell()->playUrl(), other);

    // Covered by a pushed screen it stops, and its channel does not start again on the way back.
    auto nav = screen->navigationController();
    auto cell = bigCell();
    // The map button pushes the nearby page, covering home for the length of the transition.
    screen->navigationItem().rightBarButtonItem()->perform();
    loop.advance(ui::ViewController::kTransitionDuration);
    settle();
    EXPECT_FALSE(cell->player());
    nav->popViewController(false);
    settle();
    // The channel already played is not restarted when the page shows again.
    EXPECT_FALSE(bigCell()->player());

    // A reply that comes while another tab is shown waits for the page: it starts when the page is back.
    tabs->setSelectedIndex(1);
    settle();
    server.setReply("index", homeReply("新", url));
    // The reply arrives while tab 1 is shown, so the preview must wait until home is selected
    // again.
    screen->getHomeData();
    settle();
    EXPECT_FALSE(cell->player()) << "nothing plays off screen";
    tabs->setSelectedIndex(0);
    settle();
    ASSERT_TRUE(bigCell());
    EXPECT_TRUE(bigCell()->player());
    EXPECT_EQ(bigCell()->playUrl(), url);

    // A reply without a top item stops the preview of the cell it no longer shows.
    cell = bigCell();
    rt::Json noTop = homeReply("新", url);
    // Without a top item the big cell is gone, and the player of the cell it used is stopped.
    noTop["data"]["recommend"].erase("top");
    server.setReply("index", noTop);
    screen->getHomeData();
    settle();
    EXPECT_FALSE(bigCell());
    EXPECT_FALSE(cell->player());
}

// Until the server's copy is parsed the page still shows the cached one, and a cell filled meanwhile (a scroll)
// starts nothing from it.
TEST_F(HomePreviewTest, TheCachedCopyStartsNothingWhileTheServersCopyIsParsed) {
    const std::string url = stream.liveUrl("home");
    Utils::setLocalFileCache(homeReply("旧", url), HomeViewController::kCacheFile);
    server.setReply("index", homeReply("新", url));
    auto page = std::make_shared<SlowCacheHome>("新节目1");
    screen = page;
    showInShell(screen, 0);
    // The loop is driven without waiting for the global queue, where the server copy's parse is held.
    clock->set(clock->now() + ui::RefreshComponent::kFastAnimationDuration);
    // Both must hold: the server parse is waiting, and the page already shows the cached copy.
    bool held = loop.runUntil([&] { return page->isHolding() && screen->data().playBillModel; }, 10.0);
    bool startedMeanwhile = false;
    if (held) {
        // Reloading fills the big cell while only the cached copy is present. That fill must start
        // no player.
        collection()->reloadData();
        window->layoutIfNeeded();
        startedMeanwhile = bigCell() && bigCell()->player();
    }
    const bool stillCached = screen->isLocalData();
    // Releasing comes before the assertions, so an early return never leaves the parse held.
    page->release();
    ASSERT_TRUE(held);
    EXPECT_TRUE(stillCached);
    EXPECT_FALSE(startedMeanwhile);
    settle();
    EXPECT_FALSE(screen->isLocalData());
    ASSERT_TRUE(bigCell());
    EXPECT_TRUE(bigCell()->player()) << "the server's copy starts it";
}

TEST_F(HomePreviewTest, StartsOnlyFromServerDataOnTypeFourWithAWebAddress) {
    const std::string url = stream.liveUrl("home");
    struct Case {
        std::string name;
        device::NetworkKind network;
        std::string route;
        bool plays;
    };
    // Only wi-fi with a web address plays. Cellular, no connection, a file address or no route all
    // leave the cell without a player.
    const std::vector<Case> cases = {
        {"wi-fi", device::NetworkKind::WiFi, url, true},
        {"4G", device::NetworkKind::Cellular4G, url, false},
        {"2G", device::NetworkKind::Cellular2G, url, false},
        {"no connection type", device::NetworkKind::None, url, false},
        {"not a web address", device::NetworkKind::WiFi, "file:///etc/passwd", false},
        {"no route", device::NetworkKind::WiFi, "", false},
    };
    for (const auto& c : cases) {
        device::Device::setNetworkKind(c.network);
        server.setReply("index", homeReply("新", c.route));
        // Each case opens a fresh page with the network kind set before its reply is handled.
        open();
        EXPECT_EQ(bool(bigCell()->player()), c.plays) << c.name;
        // Clearing the root removes that case's page before the next one opens.
        window->setRootViewController(nullptr);
        settle();
    }

    // The cached copy never starts one; the server's reply for the same item does.
    device::Device::setNetworkKind(device::NetworkKind::WiFi);
    // The cache and the server carry the same item and URL, so the only difference is where the
    // copy came from.
    Utils::setLocalFileCache(homeReply("新", url), HomeViewController::kCacheFile);
    server.setReply("index", homeReply("新", url));
    server.hold("index");
    screen = HomeViewController::create();
    showInShell(screen, 0);
    loop.advance(ui::RefreshComponent::kFastAnimationDuration);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    rt::GlobalQueue::instance().waitIdle(5.0);
    loop.runUntilIdle();
    window->layoutIfNeeded();
    ASSERT_TRUE(bigCell());
    EXPECT_FALSE(bigCell()->player());
    server.release("index");
    settle();
    EXPECT_TRUE(bigCell()->player());

    // Leaving the window stops it.
    tabs->setSelectedIndex(1);
    window->layoutIfNeeded();
    EXPECT_FALSE(bigCell()->player());
}

} // namespace
