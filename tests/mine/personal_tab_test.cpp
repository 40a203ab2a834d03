/*
 * Tests the personal tab: its fixed table of rows, the cache row's size text and clearing, the
 * rows that push other pages, the share texts read from a cached configuration file, and the share
 * sheet. SetUp registers the share service with four platforms, routes sharing to a fake handler
 * whose recorded requests the tests read, and marks WeChat and QQ installed. The tab is opened as
 * the root of the stack, so each tapped row pushes a second controller above it. TearDown drops
 * the page and detaches the fake handler before the base fixture runs.
 */
#include "PersonalCentreFixture.h"

#include "campaign/MyMessageViewController.h"
#include "core/util/Utils.h"
#include "mine/AboutViewController.h"
#include "mine/FeedbackViewController.h"
#include "mine/MyReserveViewController.h"
#include "mine/PersonalCenterViewController.h"
#include "mine/PlayHistoryViewController.h"
#include "mine/YalActivity.h"
#include "platform/store/CacheFiles.h"
#include "platform/svc/ClientApps.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using svc::SharePlatform;

class PersonalTabTest : public PersonalCentreTest {
protected:
    void SetUp() override {
        PersonalCentreTest::SetUp();
        svc::ShareService::shared().registerApp("key",
                                                {SharePlatform::SinaWeibo, SharePlatform::WeChatSession,
                                                 SharePlatform::WeChatTimeline, SharePlatform::QQFriend},
                                                nullptr);
        // The fake handler keeps each share request so tests can read what would have been sent.
        fake = std::make_shared<svc::FakeShareHandler>();
        svc::ShareService::shared().setHandler(fake);
        svc::ClientApps::setInstalled(svc::ClientApp::WeChat, true);
        svc::ClientApps::setInstalled(svc::ClientApp::QQ, true);
    }
    void TearDown() override {
        page.reset();
        svc::ShareService::shared().setHandler(nullptr);
        PersonalCentreTest::TearDown();
    }

    void open() {
        // openAsRoot places the tab at the root, unlike the push used for the other pages.
        page = openAsRoot(std::make_shared<PersonalCenterViewController>());
        pass(ui::ViewController::kTransitionDuration);
    }
    // Returns null when the row has no cell.
    std::shared_ptr<ui::TableViewCell> cell(int section, int row) {
        return page->tableView()->cellForRowAtIndexPath({section, row});
    }
    void tapRow(int section, int row) {
        auto target = cell(section, row);
        ASSERT_NE(target, nullptr) << section << "/" << row;
        touch().tap(target);
        settle();
    }
    std::string cacheText() {
        // Layout is forced first so the cache row's cell exists with its current text; the marker
        // string makes a missing cell visible in a failure message.
        page->tableView()->layoutIfNeeded();
        auto row = cell(1, 0);
        return row && row->detailTextLabel() ? row->detailTextLabel()->text() : "<no row>";
    }

    std::shared_ptr<svc::FakeShareHandler> fake;
    std::shared_ptr<PersonalCenterViewController> page;
};

TEST_F(PersonalTabTest, ShowsItsFixedRowsWithTheCacheSizeOnTheCacheRow) {
    open();
    auto table = page->tableView();
    ASSERT_EQ(table->numberOfSections(), 4);
    const std::vector<std::vector<std::string>> rows = {
        {"我的预约", "观看历史", "我的消息"}, {"清除缓存"}, {"发送反馈", "分享OmbraTV"}, {"关于OmbraTV"}};
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(table->numberOfRowsInSection(s), int(rows[size_t(s)].size()));
        for (int r = 0; r < int(rows[size_t(s)].size()); ++r) {
            auto c = cell(s, r);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->textLabel()->text(), rows[size_t(s)][size_t(r)]);
            EXPECT_EQ(c->accessoryType(), ui::TableViewCellAccessory::DisclosureIndicator);
            // Only section 1, the cache row, carries detail text.
            EXPECT_EQ(c->detailTextLabel()->text().empty(), s != 1) << s << "/" << r;
            // 44 points on a 320 screen, so 51.5625 on this 375 one.
            EXPECT_NEAR(table->rectForRowAtIndexPath({s, r}).height(), 375 / 7.2727272727272725, 1e-6);
        }
        // Each section header is 18 tall.
        EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(s).height(), 18);
    }
    EXPECT_EQ(cacheText(), "0.00M");
    renderToFile(*window, "personal_tab");
}

TEST_F(PersonalTabTest, CacheSizeReadsInMebibytesWithTwoDecimals) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // The size is bytes over 1048576 printed with two decimals: 3407872 gives 3.25, 5000 rounds to
    // 0.00 and 2^31 gives 2048.00.
    for (Case c : {Case{0, "0.00M"}, Case{3407872, "3.25M"}, Case{1048576 / 2, "0.50M"}, Case{5000, "0.00M"},
                   Case{uint64_t(1) << 31, "2048.00M"}})
        EXPECT_EQ(PersonalCenterViewController::cacheSizeText(c.bytes), c.text) << c.bytes;

    // The row reads the image cache on disk each time it is shown.
    ASSERT_TRUE(ui::ImageCache::shared().storeOnDisk("http://img.example/big.jpg", std::string(3407872, 'x')));
    open();
    EXPECT_EQ(cacheText(), "3.25M");
}

TEST_F(PersonalTabTest, ClearingEmptiesTheImageCacheOnDiskAndInMemory) {
    auto& cache = ui::ImageCache::shared();
    ASSERT_TRUE(cache.storeOnDisk("http://img.example/1.jpg", std::string(3407872, 'x')));
    ASSERT_TRUE(cache.storeOnDisk("http://img.example/2.jpg", std::string(1000, 'y')));
    // A memory entry too, so clearing is checked to empty both stores.
    cache.storeInMemory("http://img.example/1.jpg", ui::Image::solid(ui::Color::red(), {10, 10}));
    ASSERT_EQ(cache.memoryCount(), 1u);
    open();
    EXPECT_EQ(cacheText(), "3.25M");

    // The notice shows while the disk is being emptied (the row selected without running the loop).
    page->tableView()->userSelectRowAtIndexPath({1, 0});
    // The notice is already up before the loop runs, so it appears as part of the selection
    // itself.
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("progress"));
    settle();
    // A second of simulated time lets the notice go away.
    pass(1);
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
    EXPECT_EQ(cache.diskSize(), 0u);
    EXPECT_EQ(cache.diskCount(), 0u);
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_EQ(cacheText(), "0.00M");
    EXPECT_FALSE(page->tableView()->indexPathForSelectedRow()) << "the row is deselected";

    // Clearing an empty cache still runs the notice and reloads.
    page->tableView()->userSelectRowAtIndexPath({1, 0});
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("progress"));
    settle();
    pass(1);
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
    EXPECT_EQ(cacheText(), "0.00M");
}

TEST_F(PersonalTabTest, EachRowOpensItsPage) {
    struct Case {
        int section, row;
        const char* name;
        std::function<bool(const std::shared_ptr<ui::ViewController>&)> is;
    };
    // The cache and share rows are absent from this table because they push no page.
    const Case cases[] = {
        {0, 0, "reservations", [](auto c) { return bool(std::dynamic_pointer_cast<MyReserveViewController>(c)); }},
        {0, 1, "history", [](auto c) { return bool(std::dynamic_pointer_cast<PlayHistoryViewController>(c)); }},
        {0, 2, "messages", [](auto c) { return bool(std::dynamic_pointer_cast<MyMessageViewController>(c)); }},
        {2, 0, "feedback", [](auto c) { return bool(std::dynamic_pointer_cast<FeedbackViewController>(c)); }},
        {3, 0, "about", [](auto c) { return bool(std::dynamic_pointer_cast<AboutViewController>(c)); }},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapRow(c.section, c.row);
        pass(ui::ViewController::kTransitionDuration);
        // Each row must push exactly one page above the tab.
        ASSERT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_TRUE(c.is(top()));
        // The tapped row is deselected once its page is pushed.
        EXPECT_FALSE(page->tableView()->indexPathForSelectedRow());
        // An unanimated pop plus settle puts the tab back on top before the next case.
        nav->popViewController(false);
        settle();
        ASSERT_EQ(top(), page);
    }
}

TEST_F(PersonalTabTest, ShareTextsComeFromTheConfigurationEachFallingBackOnItsOwn) {
    // The link built into the server settings is the fallback when no url is configured.
    const std::string builtInLink = OrvServerSettings::current().shareDownloadUrl();
    struct Case {
        const char* name;
        std::optional<rt::Json> configuration; // nothing: no file
        std::string title, content, url;
    };
    const std::string title = PersonalCenterViewController::kDefaultShareTitle;
    const std::string content = PersonalCenterViewController::kDefaultShareContent;
    // Title, content and url fall back separately, and an empty title given in the file is kept
    // rather than replaced.
    const Case cases[] = {
        {"no file", std::nullopt, title, content, builtInLink},
        {"not a dictionary", rt::Json::array({1, 2}), title, content, builtInLink},
        {"no share_profile", rt::Json{{"map", {{"proportion", 12}}}}, title, content, builtInLink},
        {"share_profile not an object", rt::Json{{"share_profile", "分享"}}, title, content, builtInLink},
        {"only a link", rt::Json{{"share_profile", {{"url", "http://ombra.example/s"}}}}, title, content,
         "http://ombra.example/s"},
        {"everything, an empty title kept",
         rt::Json{{"share_profile", {{"title", ""}, {"content", "来看直播"}, {"url", "http://ombra.example/a"}}}}, "",
         "来看直播", "http://ombra.example/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case so an earlier case's configuration cannot leak in.
        store::CacheFiles::remove(PersonalCenterViewController::kConfigurationFile);
        if (c.configuration) {
            ASSERT_TRUE(store::CacheFiles::write(PersonalCenterViewController::kConfigurationFile, *c.configuration));
        }
        auto tab = std::make_shared<PersonalCenterViewController>();
        tab->view(); // loads, and reads the configuration once
        EXPECT_EQ(tab->shareTitle(), c.title);
        EXPECT_EQ(tab->shareContent(), c.content);
        EXPECT_EQ(tab->shareUrl(), c.url);
    }
}

TEST_F(PersonalTabTest, TheShareRowOpensTheSheetAndAShareButtonSharesTheApplication) {
    // Only the url is configured, so the share keeps the built-in title and content.
    ASSERT_TRUE(store::CacheFiles::write(PersonalCenterViewController::kConfigurationFile,
                                         {{"share_profile", {{"url", "http://ombra.example/s"}}}}));
    open();
    tapRow(2, 1);
    pass(YalActivity::kAnimationDuration);
    auto sheet = page->yalActivity();
    ASSERT_NE(sheet, nullptr);
    // The sheet is added directly to the window, not to the page's view.
    EXPECT_EQ(sheet->superview(), window);
    EXPECT_DOUBLE_EQ(sheet->YalActivityHeight, 149);
    renderToFile(*window, "personal_tab_share_sheet");

    // Friends on WeChat: the built-in title and description with the configured link and the logo.
    touch().tap(sheet->shareButtons()[1]->convertPointToWindow(sheet->shareButtons()[1]->bounds().center()));
    settle();
    pass(YalActivity::kAnimationDuration);
    ASSERT_EQ(fake->requests().size(), 1u);
    const auto& sent = fake->requests()[0];
    // The second button shares to a WeChat session.
    EXPECT_EQ(sent.platform, SharePlatform::WeChatSession);
    EXPECT_EQ(sent.content.title, PersonalCenterViewController::kDefaultShareTitle);
    EXPECT_EQ(sent.content.text, PersonalCenterViewController::kDefaultShareContent);
    EXPECT_EQ(sent.content.url, "http://ombra.example/s");
    ASSERT_EQ(sent.content.images.size(), 1u);
    EXPECT_EQ(sent.content.images[0], ui::Image::named("logo"));
    // A finished share shows a success notice on the window and takes the sheet off screen.
    EXPECT_EQ(noticeOn(*window), std::optional<std::string>("分享成功"));
    EXPECT_EQ(sheet->superview(), nullptr);

    // The same sheet comes back; its cancel button only closes it.
    tapRow(2, 1);
    pass(YalActivity::kAnimationDuration);
    // Opening the sheet again reuses the same object.
    EXPECT_EQ(page->yalActivity(), sheet);
    touch().tap(sheet->cancelButton()->convertPointToWindow(sheet->cancelButton()->bounds().center()));
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), nullptr);
    // Cancel sends nothing, so the request count stays at one.
    EXPECT_EQ(fake->requests().size(), 1u);
}

} // namespace
