/*
 * Tests the message list, the ticket detail page and its cash-out pop-up against the loopback
 * application server. ticketMessage is the one ticket record that the list and detail cases share.
 * openList and openTicket push a screen, settle its first request and lay it out so its cells and
 * labels can be read. CashOutTest adds a second loopback HTTP server that serves a solid-colour
 * PNG at /q.png and 404 for every other path, and it resets the shared Application record so
 * opened URLs can be checked. Its show helper puts a CaiPiaoCodeView in a dimmed pop-up and
 * returns once the view's indicator has stopped.
 */
#include "CampaignTest.h"

#include "campaign/CaiPiaoCodeView.h"
#include "campaign/CaiPiaoDetailViewController.h"
#include "campaign/MyMessageViewController.h"
#include "core/model/BannerModel.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/WebViewController.h"
#include "platform/net/HttpResponder.h"
#include "platform/net/HttpServer.h"
#include "platform/store/AppFolders.h"
#include "platform/svc/Application.h"
#include "platform/svc/ClientApps.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// 2023-11-15 20:00 in Shanghai.
constexpr double kTime = 1700049600.0;

// The ticket's seven slash-separated numbers come out space-separated on the detail page.
rt::Json ticketMessage() {
    return {{"order_id", 3}, {"issue", "2023131"}, {"voteNums", "01/02/03/04/05/06/07"}, {"time", kTime}};
}

class MessagesTest : public CampaignTest {
protected:
    std::shared_ptr<MyMessageViewController> openList() {
        auto list = MyMessageViewController::create();
        nav->pushViewController(list, false);
        // Settling before layout means the first reply is already in the list.
        settle();
        window->layoutIfNeeded();
        return list;
    }
    std::shared_ptr<CaiPiaoDetailViewController> openTicket() {
        auto message = ModelMapper::makeShared<MessageModel>(ticketMessage());
        auto detail = CaiPiaoDetailViewController::initWithMessageData(message);
        nav->pushViewController(detail, false);
        settle();
        window->layoutIfNeeded();
        return detail;
    }
};

TEST_F(MessagesTest, TheListShowsTicketsAndMessagesAndOpensEach) {
    // The reply mixes a ticket with order_id 3, a message with a link, an element that is not an
    // object, and a message with neither a link nor an order_id.
    server.setReply("list_lottery", {{"code", 0},
                                     {"data", rt::Json::array({ticketMessage(),
                                                               {{"order_id", 0},
                                                                {"title", "双十一活动"},
                                                                {"time", kTime + 60},
                                                                {"link_url", "http://127.0.0.1:1/event"}},
                                                               "not a message",
                                                               {{"title", "没有链接"}, {"time", kTime}}})}});
    auto list = openList();
    ASSERT_EQ(list->messages().size(), 3u) << "an element that is not an object is skipped";
    auto table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    // The ticket row shows a fixed title, and its detail line is the message time.
    EXPECT_EQ(first->textLabel()->text(), "您已经成功领取彩票");
    EXPECT_EQ(first->detailTextLabel()->text(), "2023-11-15 20:00");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "双十一活动");
    // The row height follows the screen width, so the check divides by the same ratio, within
    // 0.01.
    EXPECT_NEAR(table->rectForRowAtIndexPath({0, 0}).height(), ui::Screen::bounds().width() / 5.614035087719298, 0.01);
    renderToFile(*window, "campaign/messages");

    // userSelectRowAtIndexPath selects a row as a user would, so the table's selection handling
    // runs.
    table->userSelectRowAtIndexPath({0, 2});
    loop.runUntilIdle();
    EXPECT_EQ(nav->topViewController(), list) << "a message without a link opens nothing";

    // The linked message opens a WebViewController whose banner carries that message's link and
    // title.
    table->userSelectRowAtIndexPath({0, 1});
    loop.runUntilIdle();
    auto web = std::dynamic_pointer_cast<WebViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->banner->slide_link, "http://127.0.0.1:1/event");
    EXPECT_EQ(web->banner->slide_title, "双十一活动");
    nav->popViewController(false);

    table->userSelectRowAtIndexPath({0, 0});
    loop.runUntilIdle();
    auto detail = std::dynamic_pointer_cast<CaiPiaoDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    // The detail receives the very same model object as the list's first row.
    EXPECT_EQ(detail->messagedata(), list->messages()[0]);
}

TEST_F(MessagesTest, AnEmptyListAndAFailedOneShowTheirStates) {
    for (const rt::Json& reply :
         {rt::Json{{"code", 0}, {"data", rt::Json::array()}}, rt::Json{{"code", 0}, {"data", rt::Json::object()}}}) {
        server.setReply("list_lottery", reply);
        auto list = openList();
        EXPECT_EQ(list->dataStatusView()->stateLabel()->text(), PelDataStatusView::kNoDataText) << reply.dump();
        EXPECT_FALSE(list->dataStatusView()->isHidden());
        nav->popViewController(false);
    }
    // A 500 status leads to the network-error state. After the reply is replaced, retryBlcok
    // reloads the list and hides the status view once rows arrive.
    server.setStatus("list_lottery", 500);
    auto list = openList();
    EXPECT_EQ(list->dataStatusView()->stateLabel()->text(), PelDataStatusView::kNetworkErrorText);
    server.setReply("list_lottery", {{"code", 0}, {"data", rt::Json::array({ticketMessage()})}});
    list->dataStatusView()->retryBlcok();
    settle();
    EXPECT_TRUE(list->dataStatusView()->isHidden());
    EXPECT_EQ(list->messages().size(), 1u);
}

TEST_F(MessagesTest, TheTicketShowsEachOutcome) {
    struct Case {
        const char* name;
        rt::Json reply;
        const char* result;
        bool cashOut;
    } cases[] = {
        {"not_drawn", {{"code", 1}, {"msg", "未开奖"}}, "中奖情况：还未开奖！", false},
        {"not_drawn_no_prize",
         {{"code", 0}, {"data", {{"grade", "三"}, {"prize", "0"}, {"cache_url", "http://127.0.0.1:1/q.png"}}}},
         "中奖情况：还未开奖！",
         false},
        {"lost", {{"code", 0}, {"data", rt::Json::array()}}, "中奖情况：很遗憾，您未中奖!", false},
        {"lost_code_as_text", {{"code", "0"}}, "中奖情况：很遗憾，您未中奖!", false},
        {"won",
         {{"code", 0}, {"data", {{"grade", "三"}, {"prize", "5"}, {"cache_url", "http://127.0.0.1:1/q.png"}}}},
         "中奖情况：恭喜您获得三等奖 5元人民币",
         true},
    };
    for (const auto& c : cases) {
        server.setReply("search_lottery", c.reply);
        auto detail = openTicket();
        ASSERT_TRUE(detail->ticketLabel()) << c.name;
        // The text is the two fixed ticket lines plus the outcome line, joined by CRLF.
        EXPECT_EQ(detail->ticketLabel()->text(),
                  std::string("恭喜您获得2023131期彩票一注\r\n彩票号码：01 02 03 04 05 06 07\r\n") + c.result)
            << c.name;
        EXPECT_EQ(bool(detail->cashOutButton()), c.cashOut) << c.name;
        // Spaced 5 apart over the whole text, and all three lines still fit their box.
        auto ticket = detail->ticketLabel();
        EXPECT_DOUBLE_EQ(ticket->lineSpacing(), 5) << c.name;
        // sizeThatFits with a height of 1e6 gives the height the text needs, which must not exceed
        // the label's own height.
        EXPECT_LE(ticket->sizeThatFits({ticket->bounds().width(), 1e6}).height, ticket->bounds().height()) << c.name;
        renderToFile(*window, std::string("campaign/ticket_") + c.name);
        nav->popViewController(false);
    }
}

// A non-JSON body, an array, a missing code and a non-numeric code each leave no ticket label and
// show the network-error state.
TEST_F(MessagesTest, AnUnreadableDrawAnswerOffersARetry) {
    for (auto setUp : std::vector<std::function<void()>>{
             [&] { server.setRawBody("search_lottery", "garbage"); },
             [&] { server.setReply("search_lottery", rt::Json::array()); },
             [&] {
                 server.setReply("search_lottery", {{"data", rt::Json::object()}});
             },
             [&] {
                 server.setReply("search_lottery", {{"code", "none"}, {"data", rt::Json::object()}});
             },
         }) {
        setUp();
        auto detail = openTicket();
        EXPECT_FALSE(detail->ticketLabel()) << "no result is made up";
        EXPECT_EQ(detail->dataStatusView()->stateLabel()->text(), PelDataStatusView::kNetworkErrorText);
        EXPECT_FALSE(detail->dataStatusView()->isHidden());
        nav->popViewController(false);
    }
}

// The cash-out pop-up against a loopback picture server.
class CashOutTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        // A 60 by 60 solid image lets the pixel check compare against a known colour.
        png = ui::Image::solid(ui::Color::fromHex("#112233"), {60, 60})->pngData();
        pictures.setHandler([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
            if (request.target == "/q.png")
                responder->respond(200, {{"Content-Type", "image/png"}}, png);
            else
                responder->respond(404);
        });
        std::string error;
        // start(0) takes any free port, and url reads the chosen port back.
        ASSERT_TRUE(pictures.start(0, &error)) << error;
        // The reset keeps URLs opened by other tests out of openedURLs.
        svc::Application::shared().reset();
    }
    void TearDown() override {
        pictures.stop();
        svc::Application::shared().reset();
        MessagesTest::TearDown();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(pictures.port()) + path;
    }
    std::shared_ptr<CaiPiaoCodeView> show(const std::string& address) {
        auto view = CaiPiaoCodeView::initWithCodeUrl(address);
        // The pop-up has no show or dismiss animation and a dimmed mask.
        auto popup = ui::Popup::create(view, ui::PopupShowType::None, ui::PopupDismissType::None,
                                       ui::PopupMaskType::Dimmed, false, false);
        popup->dimmedMaskAlpha = 0.8;
        popup->show();
        // The indicator stops whether the load succeeded or failed; the wait is limited to 5.0.
        EXPECT_TRUE(loop.runUntil([&] { return !view->indicatorView()->isAnimating(); }, 5.0));
        loop.runUntilIdle();
        window->layoutIfNeeded();
        return view;
    }
    std::string png;
    net::HttpServer pictures;
};

TEST_F(CashOutTest, TheWinningTicketsButtonShowsTheCodeFromItsAddress) {
    server.setReply("search_lottery",
                    {{"code", 0}, {"data", {{"grade", "一"}, {"prize", "5000"}, {"cache_url", url("/q.png")}}}});
    auto detail = openTicket();
    ASSERT_TRUE(detail->cashOutButton());
    ui::TouchSimulator(window).tap(detail->cashOutButton());
    auto popups = ui::Popup::showingPopups();
    ASSERT_EQ(popups.size(), 1u);
    auto view = std::dynamic_pointer_cast<CaiPiaoCodeView>(popups[0]->contentView());
    ASSERT_TRUE(view);
    // The picture loads asynchronously, so the test waits for it.
    ASSERT_TRUE(loop.runUntil([&] { return view->codeImage() != nullptr; }, 5.0));
    loop.advance(1);
    // A selected button means the retry state, so an unselected button with the image as
    // background means the code loaded.
    EXPECT_FALSE(view->codeBtn()->isSelected());
    EXPECT_EQ(view->codeBtn()->backgroundImageForState(ui::StateNormal), view->codeImage());
    EXPECT_EQ(view->codeImage()->pixelAt(30, 30), ui::Color::fromHex("#112233"));
    window->layoutIfNeeded();
    // The steps are spaced 5 apart and still fit their box.
    auto steps = view->stepsLabel();
    EXPECT_DOUBLE_EQ(steps->lineSpacing(), CaiPiaoCodeView::kLineSpacing);
    EXPECT_DOUBLE_EQ(steps->lineSpacing(), 5);
    EXPECT_LE(steps->sizeThatFits({steps->bounds().width(), 1e6}).height, steps->bounds().height());
    renderToFile(*window, "campaign/cash_out");
}

TEST_F(CashOutTest, AnAddressThatIsNotWebOrMissingShowsTheRetryText) {
    // A file address, a path that returns 404 and an empty string each end in the retry state.
    for (const std::string& address : {std::string("file:///etc/passwd"), url("/missing.png"), std::string()}) {
        auto view = show(address);
        EXPECT_EQ(view->codeImage(), nullptr) << address;
        EXPECT_TRUE(view->codeBtn()->isSelected()) << address;
        EXPECT_EQ(view->codeBtn()->currentTitle(), CaiPiaoCodeView::kRetry) << address;
        // A long press on the retry text saves nothing.
        ui::TouchSimulator(window).longPress(ui::TouchSimulator(window).centreOf(*view->codeBtn()), 1.0);
        loop.runUntilIdle();
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        // Closing each view leaves only one pop-up for the final retry case.
        view->closeView();
    }
    auto view = show(url("/missing.png"));
    renderToFile(*window, "campaign/cash_out_failed");
    // Changing codeUrl and then tapping retries the load from the new address.
    view->codeUrl = url("/q.png");
    ui::TouchSimulator(window).tap(view->codeBtn());
    ASSERT_TRUE(loop.runUntil([&] { return view->codeImage() != nullptr; }, 5.0)) << "a tap retries";
    EXPECT_FALSE(view->codeBtn()->isSelected());
}

TEST_F(CashOutTest, ALongPressSavesOnceAndOffersTheScanner) {
    // WeChat is marked installed so that the alert's second button opens the scanner URL.
    svc::ClientApps::setInstalled(svc::ClientApp::WeChat, true);
    auto view = show(url("/q.png"));
    ASSERT_TRUE(view->codeImage());
    auto album = store::AppFolders::photoAlbumDir();
    // Even a 2.5-second press saves just one picture.
    ui::TouchSimulator(window).longPress(ui::TouchSimulator(window).centreOf(*view->codeBtn()), 2.5);
    loop.runUntilIdle();
    size_t saved = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(album))
        ++saved;
    EXPECT_EQ(saved, 1u) << "one press, one picture";
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), CaiPiaoCodeView::kSaved);

    // Button 0 leaves the pop-up open; button 1 closes it and opens kScannerURL.
    alerts[0]->tapButton(0);
    loop.advance(1);
    EXPECT_EQ(ui::Popup::showingPopups().size(), 1u) << "取消 leaves the pop-up open";

    ui::TouchSimulator(window).longPress(ui::TouchSimulator(window).centreOf(*view->codeBtn()), 1.0);
    loop.runUntilIdle();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    ui::AlertView::visibleAlerts()[0]->tapButton(1);
    loop.advance(1);
    EXPECT_TRUE(ui::Popup::showingPopups().empty());
    ASSERT_FALSE(svc::Application::shared().openedURLs().empty());
    EXPECT_EQ(svc::Application::shared().openedURLs().back(), CaiPiaoCodeView::kScannerURL);
}

TEST_F(CashOutTest, AFailedSaveAndAMissingWeChatSayWhy) {
    auto view = show(url("/q.png"));
    // The album's folder cannot be made: a file stands in its place.
    auto album = store::AppFolders::photoAlbumDir();
    // The album directory is replaced by a plain file, so creating it fails.
    std::filesystem::remove_all(album);
    std::filesystem::create_directories(album.parent_path());
    std::ofstream(album) << "x";
    ui::TouchSimulator(window).longPress(ui::TouchSimulator(window).centreOf(*view->codeBtn()), 1.0);
    loop.runUntilIdle();
    // The save-failure notice is shown on the window, not on the pop-up, and no alert appears.
    EXPECT_EQ(noticeOn(window), CaiPiaoCodeView::kSaveFailed);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    // Removing the file lets the next save succeed.
    std::filesystem::remove(album);

    // One tick clears the failure notice before the next press.
    loop.advance(1);
    ui::TouchSimulator(window).longPress(ui::TouchSimulator(window).centreOf(*view->codeBtn()), 1.0);
    loop.runUntilIdle();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    ui::AlertView::visibleAlerts()[0]->tapButton(1);
    // After 0.35 ticks the second button shows kNoWeChat, and the pop-up stays open.
    loop.advance(0.35);
    EXPECT_EQ(noticeOn(window), CaiPiaoCodeView::kNoWeChat);
    EXPECT_EQ(ui::Popup::showingPopups().size(), 1u);
}

} // namespace
