/*
 * Tests the play-history grid screen against a local HTTP server that serves a picture for each
 * channel. Channels are recorded through DBHelper with the fixture clock advanced between plays.
 * The screen is then pushed and read back through its channel list, collection view, navigation
 * bar and data status view. The tests cover the thirty-entry history, the empty state, replaying a
 * channel, and clearing the history through a confirmation alert, including a database that can no
 * longer be opened.
 */
#include "PersonalCentreFixture.h"

#include "core/db/DBHelper.h"
#include "core/ui/PelDataStatusView.h"
#include "mine/PlayHistoryCell.h"
#include "mine/PlayHistoryViewController.h"
#include "platform/net/HttpServer.h"
#include "platform/store/AppFolders.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"
#include "player/PlayViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class PlayHistoryTest : public PersonalCentreTest {
protected:
    void SetUp() override {
        PersonalCentreTest::SetUp();
        // Channel pictures: a colour of their own for each channel number.
        pictures.setHandler([](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            int n = std::atoi(req.path.c_str() + req.path.find_last_of('/') + 1);
            auto picture = ui::Image::solid(ui::Color::rgb255(40 + n * 7 % 200, 90 + n * 13 % 150, 160), {106, 70});
            out->respond(200, {{"Content-Type", "image/png"}}, picture->pngData());
        });
        // Every later picture URL uses this server's port, so a server that fails to start ends
        // the test here.
        ASSERT_TRUE(pictures.start());
    }
    void TearDown() override {
        // The test drops its own hold on the page before the fixture tears the screen down. The
        // picture server stops only after that.
        page.reset();
        PersonalCentreTest::TearDown();
        pictures.stop();
    }

    // Plays channels 1..n in order, one second apart, as the play screen records them.
    void play(int from, int to) {
        for (int i = from; i <= to; ++i) {
            DBHelper::sharedDBManage().recordInsert(std::to_string(i), "频道" + std::to_string(i), picture(i), "");
            // Each record gets a start one second after the previous one. This distinct time is
            // what lets the screen order the history newest first.
            clock->set(clock->now() + 1);
        }
    }
    std::string picture(int n) const {
        return "http://127.0.0.1:" + std::to_string(pictures.port()) + "/channel/" + std::to_string(n);
    }

    void open() {
        page = push(std::make_shared<PlayHistoryViewController>());
        pass(ui::ViewController::kTransitionDuration);
        // Waits up to 5 for every web image load in flight to finish, so the cells are checked
        // with their pictures already set.
        loop.runUntil([] { return ui::WebImage::pendingCount() == 0; }, 5);
        settle();
    }
    std::vector<int64_t> shownIds() const {
        std::vector<int64_t> ids;
        for (const auto& c : page->channels())
            ids.push_back(c.channel_id);
        return ids;
    }
    bool showsEmptyState() const {
        auto status = page->dataStatusView();
        // The empty state counts only when the status view is visible and shows the no-data text.
        // A hidden view with stale text does not count.
        return !status->isHidden() && status->stateLabel()->text() == PelDataStatusView::kNoDataText;
    }
    std::shared_ptr<ui::AlertView> alert() const {
        auto shown = ui::AlertView::visibleAlerts();
        // The last visible alert is taken as the one on top. The result is null when no alert is
        // shown.
        return shown.empty() ? nullptr : shown.back();
    }

    net::HttpServer pictures;
    std::shared_ptr<PlayHistoryViewController> page;
};

TEST_F(PlayHistoryTest, ThirtyChannelsShowNewestFirstAndA31stPlayDropsTheOldest) {
    play(1, 30);
    open();
    std::vector<int64_t> expected;
    for (int i = 30; i >= 1; --i)
        expected.push_back(i);
    EXPECT_EQ(shownIds(), expected);
    EXPECT_EQ(page->channelView()->numberOfItemsInSection(0), 30);
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), page->deleteBtn());
    EXPECT_TRUE(page->dataStatusView()->isHidden());

    // Item 0 shows the newest channel's picture; three 106 x 70 items to a 320-point row, here scaled to 375.
    auto first = std::dynamic_pointer_cast<PlayHistoryCell>(page->channelView()->cellForItemAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    // 320 / 106 = 3.0188..., so the width is 106 scaled from a 320-point row to 375, about 117.19.
    // The height is 70 scaled the same way, about 82.03.
    EXPECT_NEAR(first->frame().width(), 375 / 3.018867924528302, 1e-9);
    EXPECT_NEAR(first->frame().height(), 375 / 4.571428571428571, 1e-9);
    EXPECT_DOUBLE_EQ(first->frame().y(), 5);
    auto second = page->channelView()->cellForItemAtIndexPath({0, 1});
    ASSERT_NE(second, nullptr);
    // Neighbouring items are one point apart.
    EXPECT_NEAR(second->frame().x() - first->frame().maxX(), 1, 1e-6);
    ASSERT_NE(first->imageView()->image(), nullptr);
    EXPECT_NE(first->imageView()->image()->name(), "placeholderImage") << "the picture arrived";
    renderToFile(*window, "play_history");

    // The 31st channel: the oldest goes. The shown list stays as it was read until the screen is made again.
    play(31, 31);
    // The open page keeps the list it read when it was made, so the new record does not show yet.
    EXPECT_EQ(shownIds(), expected);
    open();
    ASSERT_EQ(page->channels().size(), 30u);
    EXPECT_EQ(page->channels().front().channel_id, 31);
    // After the 31st play, the newest entry is 31 and the oldest kept is 2. Channel 1 is the one
    // dropped.
    EXPECT_EQ(page->channels().back().channel_id, 2);
}

TEST_F(PlayHistoryTest, NoHistoryShowsTheEmptyStateWithoutAClearButton) {
    open();
    EXPECT_TRUE(page->channels().empty());
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_TRUE(showsEmptyState());
    // An empty history uses the no-data state, so the retry button meant for a network error stays
    // hidden.
    EXPECT_TRUE(page->dataStatusView()->retryButton()->isHidden()) << "never the network error";
    renderToFile(*window, "play_history_empty");
}

TEST_F(PlayHistoryTest, ATappedChannelPlaysAgainWithoutChangingTheOrder) {
    play(1, 3);
    open();
    // Item 2 is the third cell. With the list 3, 2, 1, that cell is channel 1.
    touch().tap(page->channelView()->cellForItemAtIndexPath({0, 2}));
    settle();
    auto play = std::dynamic_pointer_cast<PlayViewController>(nav->presentedViewController());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->channel_id(), 1);
    nav->dismissViewController(false);
    settle();
    // Playing channel 1 again does not reorder the list the page shows.
    EXPECT_EQ(shownIds(), (std::vector<int64_t>{3, 2, 1}));
}

TEST_F(PlayHistoryTest, TheClearButtonAsksFirstAndOnlyDeleteEmptiesTheHistory) {
    play(1, 5);
    open();
    auto button = page->deleteBtn();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->image->name(), "delete_icon");
    EXPECT_EQ(button->tintColor, ui::Color::fromHex("#656565"));

    button->perform();
    settle();
    auto asked = alert();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->message(), "是否清空所有足迹，做来去无踪的小Ombra？");
    EXPECT_EQ(asked->title(), "");
    ASSERT_EQ(asked->buttonCount(), 2u);
    EXPECT_EQ(asked->buttonTitle(0), "删除");
    EXPECT_EQ(asked->buttonType(0), ui::AlertButtonType::Destructive);
    EXPECT_EQ(asked->buttonTitle(1), "取消");
    EXPECT_EQ(asked->transitionStyle, ui::AlertTransitionStyle::DropDown);
    pass(ui::AlertView::kAnimationDuration);
    renderToFile(*window, "play_history_confirm");

    // "取消" keeps everything.
    asked->tapButton(1);
    pass(ui::AlertView::kAnimationDuration);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(page->channels().size(), 5u);
    EXPECT_EQ(DBHelper::sharedDBManage().recordCount(), 5);
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), button);

    // "删除" empties the grid, the table and the bar.
    button->perform();
    settle();
    ASSERT_NE(alert(), nullptr);
    alert()->tapButton(0);
    // A progress notice is on the page at once after "删除", before the clear has settled.
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("progress"));
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(page->channels().empty());
    EXPECT_EQ(page->channelView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_TRUE(showsEmptyState());
    EXPECT_EQ(DBHelper::sharedDBManage().recordCount(), 0);
    pass(1);
    // The progress notice has gone a second later.
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
}

TEST_F(PlayHistoryTest, AFailedDeleteKeepsTheGridAndTheButton) {
    play(1, 4);
    open();
    // The database can no longer be opened: its file has become a folder.
    auto file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    DBHelper::sharedDBManage().close();
    // The database file is replaced by a directory of the same name, so reopening it fails.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);

    // The clear is called directly rather than through the button, and it still asks for
    // confirmation first.
    page->clearPlayHistory();
    settle();
    ASSERT_NE(alert(), nullptr);
    alert()->tapButton(0);
    settle();
    pass(1);
    EXPECT_EQ(page->channels().size(), 4u);
    EXPECT_EQ(page->channelView()->numberOfItemsInSection(0), 4);
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), page->deleteBtn());
    EXPECT_TRUE(page->dataStatusView()->isHidden());
    // After the failed delete the list, grid, button and hidden status view are unchanged, and no
    // notice is left behind.
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt) << "only the progress notice goes";
}

} // namespace
