/*
 * Runs one scenario over five screens. Each screen's first request is held at the loopback server;
 * the screen is then covered by another, uncovered, and its answer is released. Each case row
 * gives the command and its reply, how to make the screen, an optional step that sends the
 * request, a check that the screen settled into its content or its retry state, and an optional
 * tap that proves it still takes input. After each case the stack is popped to home and settled,
 * and the server's request log is cleared, so every case counts only its own requests.
 */
#include "CampaignTest.h"

#include "campaign/CaiPiaoDetailViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "campaign/MyMessageViewController.h"
#include "core/db/DBHelper.h"
#include "core/model/ModelMapper.h"
#include "core/ui/PelDataStatusView.h"
#include "mine/FeedbackViewController.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// An hour after the environment's start, so the programme can be reserved.
constexpr double kStart = 1700000000.0 + 3600;

// True only while the status view is visible and shows the network-error text; the same text on a
// hidden view does not count.
bool showsRetry(const std::shared_ptr<PelDataStatusView>& status) {
    return !status->isHidden() && status->stateLabel()->text() == PelDataStatusView::kNetworkErrorText;
}

class CoveredScreensTest : public CampaignTest {};

// A screen covered while its request is held, then uncovered, then answered: it ends with its content or its
// retry, never under the progress notice, and it takes taps again.
TEST_F(CoveredScreensTest, AScreenCoveredWhileItsRequestRunsEndsLoadedAndTakesTaps) {
    using Screen = std::shared_ptr<BaseViewController>;
    const struct Case {
        const char* name;
        const char* cmd;
        rt::Json reply;
        std::function<Screen()> make;
        std::function<void(const Screen&)> start; // what sends the request, when opening the screen does not
        std::function<bool(const Screen&)> settled;
        std::function<void(const Screen&)> tap; // a tap that must reach its action, checked inside
    } cases[] = {
        {"programme detail",
         "get_programe_predate",
         {{"code", 0}, {"data", {{"pg_name", "新闻联播"}, {"pg_addtype", 1}, {"pg_playtime", kStart}, {"count", 3}}}},
         [] { return ReserveDetailViewController::create(12, 345, 2); },
         nullptr,
         [](const Screen& s) {
             auto page = std::static_pointer_cast<ReserveDetailViewController>(s);
             // The bottom view is shown once the programme has loaded.
             return !page->bottomView()->isHidden() || showsRetry(page->dataStatusView());
         },
         [this](const Screen& s) {
             auto page = std::static_pointer_cast<ReserveDetailViewController>(s);
             // The reservation's reply is set here because the loop only sets a reply for each
             // case's first command.
             server.setReply("post_user_predate", {{"code", 0}});
             ui::TouchSimulator(window).tap(page->reserveBtn());
             settle();
             EXPECT_EQ(server.requestCount("post_user_predate"), 1u);
             // A reserved programme shows its button as selected.
             EXPECT_TRUE(page->reserveBtn()->isSelected());
         }},
        {"my messages",
         "list_lottery",
         {{"code", 0},
          {"data", rt::Json::array({{{"title", "活动"}, {"time", kStart}, {"link_url", "http://127.0.0.1:1/e"}}})}},
         [] { return MyMessageViewController::create(); },
         nullptr,
         [](const Screen& s) {
             auto list = std::static_pointer_cast<MyMessageViewController>(s);
             return list->messages().size() == 1 || showsRetry(list->dataStatusView());
         },
         [this](const Screen& s) {
             auto list = std::static_pointer_cast<MyMessageViewController>(s);
             // Layout first, so the row's cell exists before it is tapped.
             window->layoutIfNeeded();
             ui::TouchSimulator(window).tap(list->tableView()->cellForRowAtIndexPath({0, 0}));
             loop.runUntilIdle();
             EXPECT_NE(nav->topViewController(), s) << "the row opened its page";
         }},
        {"ticket detail",
         "search_lottery",
         {{"code", 0}, {"data", {{"grade", "三"}, {"prize", "5"}, {"cache_url", "http://127.0.0.1:1/q.png"}}}},
         [] {
             auto message = ModelMapper::makeShared<MessageModel>(
                 rt::Json{{"order_id", 1}, {"issue", "2023131"}, {"voteNums", "01/02"}, {"time", kStart}});
             return CaiPiaoDetailViewController::initWithMessageData(message);
         },
         nullptr,
         [](const Screen& s) {
             auto page = std::static_pointer_cast<CaiPiaoDetailViewController>(s);
             // The ticket label exists only after a readable draw answer.
             return page->ticketLabel() != nullptr || showsRetry(page->dataStatusView());
         },
         [this](const Screen& s) {
             auto page = std::static_pointer_cast<CaiPiaoDetailViewController>(s);
             ASSERT_TRUE(page->cashOutButton());
             ui::TouchSimulator(window).tap(page->cashOutButton());
             // The cash-out button opens exactly one pop-up. Dismissing it keeps it from reaching
             // the next case.
             EXPECT_EQ(ui::Popup::showingPopups().size(), 1u);
             ui::Popup::dismissAllPopups();
         }},
        {"claim form",
         "get_verycode",
         {{"code", 0}, {"msg", ""}},
         [] { return CheckPhoneViewController::initWithShareUrl(std::nullopt); },
         [this](const Screen& s) {
             auto form = std::static_pointer_cast<CheckPhoneViewController>(s);
             form->phoneField()->setText("13800138000");
             ui::TouchSimulator(window).tap(form->codesBtn());
         },
         [](const Screen& s) { return std::static_pointer_cast<CheckPhoneViewController>(s)->codesBtn()->isEnabled(); },
         [this](const Screen& s) {
             auto form = std::static_pointer_cast<CheckPhoneViewController>(s);
             ui::TouchSimulator(window).tap(form->codesBtn());
             settle();
             // The held first ask and this one make two requests.
             EXPECT_EQ(server.requestCount("get_verycode"), 2u) << "the second ask reached the server";
             EXPECT_TRUE(form->hasTimer());
         }},
        {"feedback",
         "get_feedback",
         {{"code", 0}, {"data", rt::Json::array({{{"content", "你好"}, {"type", 2}}})}},
         [] { return std::make_shared<FeedbackViewController>(); },
         nullptr,
         [](const Screen& s) { return std::static_pointer_cast<FeedbackViewController>(s)->messArray().size() == 1; },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log keeps each case's counts its own; the claim form's expected count of 2
        // relies on this.
        server.clearRequests();
        server.setReply(c.cmd, c.reply);
        server.hold(c.cmd);
        auto screen = c.make();
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        // One tick lets the pushed screen finish appearing before its start step runs.
        loop.advance(1);
        if (c.start)
            c.start(screen);
        // The request must be known to be in flight before the screen is covered.
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() >= 1; }, 5.0));

        nav->pushViewController(std::make_shared<BaseViewController>(), false);
        loop.runUntilIdle();
        nav->popViewController(false);
        loop.runUntilIdle();
        server.release(c.cmd);
        settle();
        loop.advance(1); // notices fade out
        window->layoutIfNeeded();

        // The progress notice must be gone even though the answer arrived after the cover was
        // removed.
        EXPECT_EQ(ui::ProgressHUD::HUDForView(screen->view().get()), nullptr) << "left under the progress notice";
        EXPECT_TRUE(c.settled(screen)) << "neither loaded nor offering a retry";
        if (c.tap)
            c.tap(screen);

        nav->popToRootViewController(false);
        loop.runUntilIdle();
        settle();
    }
}

} // namespace
