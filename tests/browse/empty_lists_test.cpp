/*
 * Checks that every list screen, the home shortcuts, the channels tab, the programme lists and one
 * programme category page, shows its no-data status over nothing when the server refuses or
 * empties its list, even over a cached copy. It then checks that a pull, a retry tap or a tab
 * switch loads the server's list again. The fixture sets one bad reply over a set of good ones,
 * can seed the cache files with an old copy, and creates each screen into a typed member. It reads
 * each screen's status view and shown items back by screen kind. A second test holds the parse of
 * cached categories to show a late cache never overwrites the server's list.
 */
#include "BrowseFixture.h"
#include "CategoryReplies.h"
#include "ParseGate.h"

#include "browse/ChannelViewController.h"
#include "browse/HomeViewController.h"
#include "browse/LiveDataViewController.h"
#include "browse/LiveSortViewController.h"
#include "core/util/Utils.h"
#include "platform/store/AppFolders.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace CategoryReplies;

// Code 1 with a message, the refusal each screen is served.
const rt::Json kRefused = {{"code", 1}, {"msg", "服务器忙"}};

// Wraps data in a successful envelope with code 0.
rt::Json listReply(rt::Json data) {
    return {{"code", 0}, {"msg", ""}, {"data", std::move(data)}};
}

// Replies named after a tag, so a test can tell the cached copy ("旧") from the server's ("新").
rt::Json homeShortcuts(const std::string& tag) {
    // One shortcut, pc_id 7, under "category".
    return listReply({{"category", {{{"pc_id", 7}, {"pc_name", tag + "体育"}, {"pc_type", 0}}}}});
}
rt::Json channelCategories(const std::string& tag) {
    // Two chips with ids 100 and 101.
    return listReply({{{"cat_id", 100}, {"cat_name", tag + "央视"}}, {{"cat_id", 101}, {"cat_name", tag + "卫视"}}});
}
rt::Json channelPage(const std::string& tag, int n) {
    rt::Json list = rt::Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"channel_id", i}, {"channel_name", tag + "-" + std::to_string(i)}, {"live_picurl", ""}});
    // total_count equals n, so no page is ever left to load; n of 0 gives a grid with no channel.
    return listReply({{"channel_list", list}, {"total_count", n}});
}
rt::Json programmeCategories(const std::string& tag) {
    // pc_id 5, the id the category page is created with and caches under.
    return listReply({{{"pc_id", 5}, {"pc_name", tag + "体育"}}});
}

enum class Screen { Home, Channels, ProgrammeLists, CategoryPage };
// What the server says at first: "code" 1, or an empty list (for the channels tab: chips, but no channel).
enum class First { Refused, Empty, EmptyGrid };
// The person's way back: a pull over the page, a tap on the status view, or another tab and back.
enum class Way { Pull, RetryTap, TabSwitch };

class EmptyListsTest : public BrowseTest {
protected:
    // The programme lists and the category page both sit on tab 2.
    static size_t tabOf(Screen s) {
        switch (s) {
        case Screen::Home:
            return 0;
        case Screen::Channels:
            return 1;
        default:
            return 2;
        }
    }

    void serveGoodReplies() {
        server.setReply("index", homeShortcuts("新"));
        server.setReply("channel_category", channelCategories("新"));
        server.setReply("channel_list", channelPage("新", 3));
        server.setReply("programe_category", programmeCategories("新"));
        // page and fourStates come from CategoryReplies; the cases expect this reply to show the
        // rows "新一" to "新四".
        server.setReply("pc_index", page(fourStates(clock->now(), "新"), rt::Json::array(), 4));
    }

    // Only the load that this screen's list comes from answers badly; the others answer well.
    void serveFirst(Screen s, First first) {
        // The good replies go in first, so only one load is overridden.
        serveGoodReplies();
        switch (s) {
        case Screen::Home:
            server.setReply("index", first == First::Refused ? kRefused : listReply(rt::Json::array()));
            break;
        case Screen::Channels:
            // EmptyGrid keeps the chips and empties only the first channel page; Refused and Empty
            // act on the chips themselves.
            if (first == First::EmptyGrid)
                server.setReply("channel_list", channelPage("新", 0));
            else
                server.setReply("channel_category", first == First::Refused ? kRefused : listReply(rt::Json::array()));
            break;
        case Screen::ProgrammeLists:
            server.setReply("programe_category", first == First::Refused ? kRefused : listReply(rt::Json::array()));
            break;
        case Screen::CategoryPage:
            server.setReply("pc_index",
                            first == First::Refused ? kRefused : page(rt::Json::array(), rt::Json::array(), 0));
            break;
        }
    }

    // What an earlier run left in the cache files: a full page of the old copy.
    static void cacheOldCopy(Screen s) {
        switch (s) {
        case Screen::Home:
            Utils::setLocalFileCache(homeShortcuts("旧"), HomeViewController::kCacheFile);
            break;
        case Screen::Channels:
            Utils::setLocalFileCache(channelCategories("旧"), ChannelViewController::kCategoryCache);
            Utils::setLocalFileCache(channelPage("旧", 4), ChannelViewController::kChannelCache);
            break;
        case Screen::ProgrammeLists:
            Utils::setLocalFileCache(programmeCategories("旧"), LiveSortViewController::kCacheFile);
            break;
        case Screen::CategoryPage:
            // Cached under category 5's file name, the id make gives the category page.
            Utils::setLocalFileCache(page(fourStates(0, "旧"), rt::Json::array(), 4),
                                     LiveDataViewController::cacheFileName(5));
            break;
        }
    }

    // Keeps the new screen in its typed member, so status and shown can reach it later, and
    // returns it as a base pointer for showInShell.
    std::shared_ptr<ui::ViewController> make(Screen s) {
        switch (s) {
        case Screen::Home:
            home = HomeViewController::create();
            return home;
        case Screen::Channels:
            channels = ChannelViewController::create();
            return channels;
        case Screen::ProgrammeLists:
            lists = LiveSortViewController::create();
            return lists;
        case Screen::CategoryPage:
            category = LiveDataViewController::initWithCategoryId(5);
            return category;
        }
        return nullptr;
    }

    // The category page falls out of the switch into the final return.
    PelDataStatusView& status(Screen s) const {
        switch (s) {
        case Screen::Home:
            return *home->dataStatusView();
        case Screen::Channels:
            return *channels->dataStatusView();
        case Screen::ProgrammeLists:
            return *lists->dataStatusView();
        case Screen::CategoryPage:
            break;
        }
        return *category->dataStatusView();
    }

    // What the screen shows, item by item, old copy or new: shortcuts, chips and channels, pages, rows.
    std::vector<std::string> shown(Screen s) const {
        // For the channels tab the chips come before the channels, the order the expected vectors
        // use.
        std::vector<std::string> out;
        switch (s) {
        case Screen::Home:
            for (const auto& item : home->data().sortArray)
                out.push_back(item->pc_name);
            break;
        case Screen::Channels:
            for (const auto& chip : channels->categorys())
                out.push_back(chip->cat_name);
            for (const auto& channel : channels->channels())
                out.push_back(channel->channel_name);
            break;
        case Screen::ProgrammeLists:
            for (const auto& c : lists->categorys())
                out.push_back(c.pc_name);
            break;
        case Screen::CategoryPage:
            for (const auto& p : category->channels())
                out.push_back(p->pg_subtitle);
            break;
        }
        return out;
    }

    // Lets the refresh header's animations run out, then settles the requests they start.
    void passAnimations() {
        // Two rounds, each advancing the clock by one fast animation and then settling, so a
        // request started as the first animation ends is answered and the animation after it runs
        // out too.
        loop.advance(ui::RefreshComponent::kFastAnimationDuration);
        settle();
        loop.advance(ui::RefreshComponent::kFastAnimationDuration);
        settle();
    }

    void goBack(Screen s, Way way) {
        ui::TouchSimulator touch(window);
        // The status view's bounds in window coordinates, so the simulated touches land on it.
        const ui::Rect area = status(s).convertRect(status(s).bounds(), window.get());
        switch (way) {
        case Way::Pull: {
            // Starts 100 points under the status view's top and drags 310 points down.
            const ui::Point from{area.midX(), area.y() + 100};
            touch.pan(from, {from.x, from.y + 310});
            break;
        }
        case Way::RetryTap:
            touch.tap(ui::Point{area.midX(), area.midY()});
            break;
        case Way::TabSwitch:
            // Taps the next tab button, wrapping modulo four, settles, then taps back to the
            // screen's own tab.
            touch.tap(tabs->tabBar()->buttonAt((tabOf(s) + 1) % 4));
            settle();
            touch.tap(tabs->tabBar()->buttonAt(tabOf(s)));
            break;
        }
        passAnimations();
    }

    std::shared_ptr<HomeViewController> home;
    std::shared_ptr<ChannelViewController> channels;
    std::shared_ptr<LiveSortViewController> lists;
    std::shared_ptr<LiveDataViewController> category;
};

TEST_F(EmptyListsTest, EveryListScreenLoadsAgainAfterNoData) {
    struct Case {
        const char* name;
        Screen screen;
        First first;
        bool cached;
        Way way;
        std::vector<std::string> good;
        // What stays beside "no data" (never under it).
        std::vector<std::string> beside = {};
    };
    const std::vector<std::string> home = {"新体育"};
    const std::vector<std::string> channels = {"新央视", "新卫视", "新-1", "新-2", "新-3"};
    const std::vector<std::string> chips = {"新央视", "新卫视"};
    const std::vector<std::string> lists = {"新体育"};
    // The four rows the good category reply gives.
    const std::vector<std::string> rows = {"新一", "新二", "新三", "新四"};
    const Case cases[] = {
        {"home refused, pulled", Screen::Home, First::Refused, false, Way::Pull, home},
        {"home refused, tab again", Screen::Home, First::Refused, false, Way::TabSwitch, home},
        {"home cached, emptied, pulled", Screen::Home, First::Empty, true, Way::Pull, home},
        {"home empty, tab again", Screen::Home, First::Empty, false, Way::TabSwitch, home},
        {"channels refused, retry", Screen::Channels, First::Refused, false, Way::RetryTap, channels},
        {"channels empty, tab again", Screen::Channels, First::Empty, false, Way::TabSwitch, channels},
        {"channels cached, emptied, retry", Screen::Channels, First::Empty, true, Way::RetryTap, channels},
        {"channels, no channel, retry", Screen::Channels, First::EmptyGrid, false, Way::RetryTap, channels, chips},
        {"lists refused, retry", Screen::ProgrammeLists, First::Refused, false, Way::RetryTap, lists},
        {"lists empty, tab again", Screen::ProgrammeLists, First::Empty, false, Way::TabSwitch, lists},
        {"lists cached, emptied, retry", Screen::ProgrammeLists, First::Empty, true, Way::RetryTap, lists},
        {"category refused, pulled", Screen::CategoryPage, First::Refused, false, Way::Pull, rows},
        {"category cached, emptied, pulled", Screen::CategoryPage, First::Empty, true, Way::Pull, rows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(store::AppFolders::cachesDir()); // a row starts with no cache files
        if (c.cached)
            cacheOldCopy(c.screen);
        serveFirst(c.screen, c.first);
        auto screen = make(c.screen);
        showInShell(screen, tabOf(c.screen));
        // Lets the first loads and any header animation finish before the status is read.
        passAnimations();
        // "No data" lies over nothing: a cached copy the server emptied is gone too.
        EXPECT_EQ(statusOf(status(c.screen)), 2);
        // beside is empty in every row but the empty grid, where the server's chips stay.
        EXPECT_EQ(shown(c.screen), c.beside);
        if (c.screen == Screen::Channels && c.cached)
            renderToFile(*window, "channels_tab_emptied_by_the_server");

        // Swaps the bad reply for the good one, so the way back can only succeed through a fresh
        // request.
        serveGoodReplies();
        goBack(c.screen, c.way);
        EXPECT_EQ(shown(c.screen), c.good);
        EXPECT_EQ(statusOf(status(c.screen)), 0);
        EXPECT_FALSE(spinnerOn(*screen->view()));

        // Drops the screen and the shell so the next row starts fresh.
        window->setRootViewController(nullptr);
        tabs.reset();
        settle();
    }
}

// Tabs whose parse of the cached categories is slow: it ends only when the test releases it.
class SlowCacheChannels : public ChannelViewController {
public:
    // Parses through the base class, then tells the gate whether this reply is the old cached
    // copy, whose first chip's name starts with "旧".
    std::vector<std::shared_ptr<CategoryModel>> parseCategoryData(const rt::Json& reply) const override {
        auto chips = ChannelViewController::parseCategoryData(reply);
        gate.passIf(!chips.empty() && chips.front()->cat_name.starts_with("旧"));
        return chips;
    }
    ParseGate gate;
};
class SlowCacheLists : public LiveSortViewController {
public:
    // The same check as the channels subclass, on the programme categories.
    std::vector<ProgrameModel> parseCategoryData(const rt::Json& reply) const override {
        auto categories = LiveSortViewController::parseCategoryData(reply);
        gate.passIf(!categories.empty() && categories.front().pc_name.starts_with("旧"));
        return categories;
    }
    ParseGate gate;
};

TEST_F(EmptyListsTest, SlowCachedCategoriesNeverReplaceTheServers) {
    struct Case {
        const char* name;
        Screen screen;
        // A function rather than a reference, since the subclasses are created inside the loop
        // after the cases are built; the lambdas capture the pointers by reference.
        std::function<ParseGate&()> gate;
        std::vector<std::string> server;
    };
    std::shared_ptr<SlowCacheChannels> slowChannels;
    std::shared_ptr<SlowCacheLists> slowLists;
    const Case cases[] = {
        {"channels tab",
         Screen::Channels,
         [&]() -> ParseGate& { return slowChannels->gate; },
         {"新央视", "新卫视", "新-1", "新-2", "新-3"}},
        {"programme-lists tab", Screen::ProgrammeLists, [&]() -> ParseGate& { return slowLists->gate; }, {"新体育"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(store::AppFolders::cachesDir()); // a row starts with no cache files
        // The old copy is seeded so the screen has a cached copy to parse on start.
        cacheOldCopy(c.screen);
        serveGoodReplies();
        std::shared_ptr<ui::ViewController> screen;
        // Also assigns the typed member, so shown can read this screen.
        if (c.screen == Screen::Channels)
            screen = channels = slowChannels = std::make_shared<SlowCacheChannels>();
        else
            screen = lists = slowLists = std::make_shared<SlowCacheLists>();
        showInShell(screen, tabOf(c.screen));
        // The loop runs without waiting for the global queue, where the cached copy's parse is held.
        bool overtaken = loop.runUntil([&] { return c.gate().isHolding() && shown(c.screen) == c.server; }, 10.0);
        // The gate is released before the assertion, so a failed wait does not leave the parse
        // held.
        c.gate().release();
        ASSERT_TRUE(overtaken) << testing::PrintToString(shown(c.screen));
        // Settling lets the released parse of the old copy finish; the list must still be the
        // server's afterwards.
        settle();
        EXPECT_EQ(shown(c.screen), c.server);

        window->setRootViewController(nullptr);
        tabs.reset();
        settle();
    }
}

} // namespace
