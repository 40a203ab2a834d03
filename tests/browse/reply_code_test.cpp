/*
 * Checks how four list screens (home, channels, programme lists and a category page) read the
 * "code" field of their replies. Each case stubs the replies its screen requests, makes and shows
 * the screen, and counts its items with a case-specific function. The first round, without codes,
 * expects the stated count. Before the second round every code is set to the string "ok" and the
 * caches are emptied, and that round expects zero. Between rounds the window's root and the
 * navigation controller are cleared, so each screen starts alone.
 */
#include "CategoryReplies.h"
#include "ListsFixture.h"

#include "browse/ChannelViewController.h"
#include "browse/HomeViewController.h"
#include "browse/LiveDataViewController.h"
#include "browse/LiveSortViewController.h"
#include "core/ui/PelDataStatusView.h"
#include "platform/store/AppFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace CategoryReplies;

// Takes the reply by value, so the shared categoryPage keeps its code for other uses.
rt::Json withoutCode(rt::Json reply) {
    reply.erase("code");
    return reply;
}

class ReplyCodeTest : public ListsTest {};

// Screens that only show what they get read a reply without "code" as accepted, and one whose code is not a
// number as refused.
TEST_F(ReplyCodeTest, ListScreensReadAnAbsentCodeAsZero) {
    const double now = clock->now();
    // Shared by the "programme lists" and "category page" cases, each getting its own copy without
    // "code".
    const rt::Json categoryPage = page(fourStates(now, "节目"), rt::Json::array(), 4);
    const struct Case {
        const char* name;
        std::vector<std::pair<const char*, rt::Json>> replies;
        std::function<std::shared_ptr<ui::ViewController>()> make;
        std::function<size_t(const std::shared_ptr<ui::ViewController>&)> items;
        size_t expected;
    } cases[] = {
        {"home",
         {{"index", {{"msg", ""}, {"data", {{"category", {{{"pc_id", 7}, {"pc_name", "体育"}, {"pc_type", 0}}}}}}}}},
         [] { return HomeViewController::create(); },
         [](const auto& s) { return std::static_pointer_cast<HomeViewController>(s)->data().sortArray.size(); },
         1},
        {"channels",
         {{"channel_category", {{"data", {{{"cat_id", 100}, {"cat_name", "央视"}}}}}},
          {"channel_list",
           {{"data", {{"channel_list", {{{"channel_id", 1}, {"channel_name", "CCTV-1"}}}}, {"total_count", 1}}}}}},
         [] { return ChannelViewController::create(); },
         [](const auto& s) {
             auto screen = std::static_pointer_cast<ChannelViewController>(s);
             // One category plus one channel, so both replies must be read for the count to reach
             // 2.
             return screen->categorys().size() + screen->channels().size();
         },
         2},
        {"programme lists",
         {{"programe_category", {{"data", {{{"pc_id", 5}, {"pc_name", "体育"}}}}}},
          {"pc_index", withoutCode(categoryPage)}},
         [] { return LiveSortViewController::create(); },
         [](const auto& s) {
             // Counts the menu titles, one per category read from the reply.
             return std::static_pointer_cast<LiveSortViewController>(s)->paging().menuView()->titles().size();
         },
         1},
        {"category page",
         {{"pc_index", withoutCode(categoryPage)}},
         [] { return LiveDataViewController::initWithCategoryId(5); },
         [](const auto& s) { return std::static_pointer_cast<LiveDataViewController>(s)->channels().size(); },
         4},
    };
    for (const auto& c : cases) {
        // Names the case in every failure reported inside the loop.
        SCOPED_TRACE(c.name);
        for (const auto& [cmd, reply] : c.replies)
            server.setReply(cmd, reply);
        auto screen = c.make();
        show(screen);
        EXPECT_EQ(c.items(screen), c.expected) << "no code reads as 0";
        // Clears the window and navigation and settles, so no screen from this round remains to
        // request or count in the next.
        window->setRootViewController(nullptr);
        nav.reset();
        settle();

        // A code that is there but not a number refuses the reply.
        for (const auto& [cmd, reply] : c.replies) {
            // Copies each reply and sets its code to a string, so only the code's type differs
            // from the first round.
            auto refused = reply;
            refused["code"] = "ok";
            server.setReply(cmd, refused);
        }
        // Nothing cached by the first round may stand in for the refused reply.
        if (const auto caches = store::AppFolders::cachesDir(); std::filesystem::exists(caches))
            for (const auto& file : std::filesystem::directory_iterator(caches))
                std::filesystem::remove_all(file.path());
        screen = c.make();
        show(screen);
        // With the code unreadable and nothing cached, the screen shows no items at all.
        EXPECT_EQ(c.items(screen), 0u) << "an unreadable code";
        window->setRootViewController(nullptr);
        nav.reset();
        settle();
    }
}

} // namespace
