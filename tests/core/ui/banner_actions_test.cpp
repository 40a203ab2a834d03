/*
 * Tests what BaseViewController::showBannerView opens for each banner slide type inside
 * StackTest's navigation stack: a presented play screen, a pushed web, detail or ticket page, an
 * ended notice, or a share pop-up. The fixture registers share platforms, installs a
 * FakeShareHandler so shares end when a test says, and marks WeChat installed. The main test shows
 * each banner, runs settle(), inspects the top and presented controllers and the pop-ups, then
 * returns to the bare root before the next row. Other tests follow the share pop-up to the claim
 * form, check that an opener gone mid-share pushes nothing, and check that with no ScreenMakers
 * installed only the web page opens.
 */
#include "StackTest.h"

#include "campaign/CaiPiaoView.h"
#include "campaign/CaiPiaoViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "core/db/DBHelper.h"
#include "core/model/BannerModel.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/ScreenMakers.h"
#include "core/ui/WebViewController.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/svc/ClientApps.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "player/PlayViewController.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Banner times are set around kNow; the cases treat it as the current time.
constexpr double kNow = 1700000000.0;

enum class Opens { Nothing, Play, Web, Detail, Ended, Ticket, SharePopup };

// Used only to label each row in SCOPED_TRACE.
const char* name(Opens o) {
    switch (o) {
    case Opens::Nothing:
        return "nothing";
    case Opens::Play:
        return "play screen";
    case Opens::Web:
        return "web page";
    case Opens::Detail:
        return "detail page";
    case Opens::Ended:
        return "ended notice";
    case Opens::Ticket:
        return "ticket page";
    case Opens::SharePopup:
        return "share pop-up";
    }
    return "?";
}

class BannerActionsTest : public StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        svc::ShareService::shared().registerApp("key",
                                                {svc::SharePlatform::SinaWeibo, svc::SharePlatform::WeChatSession,
                                                 svc::SharePlatform::WeChatTimeline, svc::SharePlatform::QQFriend},
                                                nullptr);
        share = std::make_shared<svc::FakeShareHandler>();
        svc::ShareService::shared().setHandler(share);
        svc::ClientApps::setInstalled(svc::ClientApp::WeChat, true);
    }
    void TearDown() override {
        svc::ShareService::shared().setHandler(nullptr);
        // Pop-ups are dismissed before StackTest takes the window down.
        ui::Popup::dismissAllPopups();
        StackTest::TearDown();
    }

    std::shared_ptr<svc::FakeShareHandler> share;
};

TEST_F(BannerActionsTest, EachSlideTypeOpensItsScreenWithItsArguments) {
    // Type 5 depends on the programme times: ended a day ago gives Ended, running now gives Play,
    // tomorrow gives Detail whether or not it is reserved. Type 6 gives Ticket when received and
    // the share pop-up otherwise. Types 0, 4 and 7 open nothing.
    struct Case {
        int64_t type;
        double start, end; // relative to now (type 5)
        bool reserved;     // a local row for the programme (type 5)
        bool received;     // type 6
        Opens opens;
    } cases[] = {
        {0, 0, 0, false, false, Opens::Nothing},
        {1, 0, 0, false, false, Opens::Play},
        {3, 0, 0, false, false, Opens::Web},
        {4, 0, 0, false, false, Opens::Nothing},
        {5, -86400, -82800, false, false, Opens::Ended},
        {5, -600, 600, false, false, Opens::Play},
        {5, 86400, 90000, false, false, Opens::Detail},
        {5, 86400, 90000, true, false, Opens::Detail},
        {6, 0, 0, false, true, Opens::Ticket},
        {6, 0, 0, false, false, Opens::SharePopup},
        {7, 0, 0, false, false, Opens::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " -> " + name(c.opens));
        auto banner = std::make_shared<BannerModel>();
        banner->slide_type = c.type;
        banner->channel_id = 21;
        banner->pg_id = 88;
        banner->pg_playtime = kNow + c.start;
        banner->pg_endtime = kNow + c.end;
        banner->slide_link = "http://127.0.0.1:1/page";
        banner->share_url = "http://127.0.0.1:1/campaign";
        banner->received = c.received;
        if (c.reserved) {
            // The reservation row is keyed by channel "21" and textOfStartTime, and is deleted the
            // same way at the end of the row.
            ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(
                "21", "", "c", "88", DBHelper::textOfStartTime(banner->pg_playtime), "n", "", "1", "2", "2023-11-15"));
        }

        root->showBannerView(banner, nullptr);
        // Type 5 works its state out asynchronously: only the progress notice shows until
        // settle().
        if (c.type == 5) {
            auto hud = ui::ProgressHUD::HUDForView(root->view().get());
            ASSERT_TRUE(hud) << "the progress notice shows while the state is worked out";
            EXPECT_EQ(hud->mode(), ui::ProgressHUDMode::Indeterminate);
            EXPECT_EQ(nav->viewControllers().size(), 1u) << "nothing opens before the state is known";
            EXPECT_FALSE(nav->presentedViewController());
        }
        settle();

        // A screen inside a stack presents through its outermost container.
        auto presented = std::dynamic_pointer_cast<PlayViewController>(nav->presentedViewController());
        auto top = nav->topViewController();
        auto popups = ui::Popup::showingPopups();
        auto notice = ui::ProgressHUD::HUDForView(root->view().get());
        // Only Play is presented modally; the other screens are pushed or popped up.
        EXPECT_EQ(bool(presented), c.opens == Opens::Play);
        EXPECT_EQ(popups.size(), c.opens == Opens::SharePopup ? 1u : 0u);
        switch (c.opens) {
        case Opens::Play:
            ASSERT_TRUE(presented);
            EXPECT_EQ(presented->channel_id(), 21);
            // pg_id is passed only for type 5; type 1 opens the channel with pg_id 0.
            EXPECT_EQ(presented->pg_id(), c.type == 5 ? 88 : 0);
            break;
        case Opens::Web: {
            auto web = std::dynamic_pointer_cast<WebViewController>(top);
            ASSERT_TRUE(web);
            EXPECT_EQ(web->banner, banner);
            break;
        }
        case Opens::Detail: {
            auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(top);
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->channel_id(), 21);
            EXPECT_EQ(detail->pg_id(), 88);
            // A detail page opened from a banner carries preType 2.
            EXPECT_EQ(detail->preType(), 2);
            break;
        }
        case Opens::Ended:
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->labelText(), "已结束");
            EXPECT_EQ(top, root);
            break;
        case Opens::Ticket: {
            auto ticket = std::dynamic_pointer_cast<CaiPiaoViewController>(top);
            ASSERT_TRUE(ticket);
            EXPECT_EQ(ticket->share_url, std::optional<std::string>("http://127.0.0.1:1/campaign"));
            break;
        }
        case Opens::SharePopup: {
            ASSERT_EQ(popups.size(), 1u);
            auto view = std::dynamic_pointer_cast<CaiPiaoView>(popups[0]->contentView());
            ASSERT_TRUE(view);
            EXPECT_EQ(view->share_url, std::optional<std::string>("http://127.0.0.1:1/campaign"));
            EXPECT_EQ(popups[0]->maskType(), ui::PopupMaskType::Dimmed);
            // The pop-up dims what lies behind it at 0.8 alpha.
            EXPECT_DOUBLE_EQ(popups[0]->dimmedMaskAlpha, 0.8);
            EXPECT_EQ(top, root);
            break;
        }
        case Opens::Nothing:
            EXPECT_EQ(top, root);
            break;
        }

        // Back to the bare root for the next row.
        ui::Popup::dismissAllPopups();
        if (nav->presentedViewController())
            nav->dismissViewController(false);
        nav->popToRootViewController(false);
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        // Moves the clock a second so this row's delayed work runs before the next row starts.
        loop.advance(1);
        // Removing the row keeps the next type-5 row unreserved.
        if (c.reserved)
            DBHelper::sharedDBManage().bookDeleteWithId("21", DBHelper::textOfStartTime(banner->pg_playtime));
    }
}

TEST_F(BannerActionsTest, ASuccessfulShareOpensTheClaimFormWhoseClaimReachesSuccess) {
    auto banner = std::make_shared<BannerModel>();
    banner->slide_type = 6;
    banner->share_url = "http://127.0.0.1:1/campaign";
    std::optional<bool> claimed;
    root->showBannerView(banner, [&](bool yes) { claimed = yes; });
    // at(0) throws when no pop-up shows, failing the test instead of reading past the end.
    auto view = std::dynamic_pointer_cast<CaiPiaoView>(ui::Popup::showingPopups().at(0)->contentView());
    ASSERT_TRUE(view);
    renderToFile(*window, "campaign/share_popup");

    share->setResult(svc::ShareState::Cancel);
    // Share button 1 with a cancelled result: the pop-up closes and nothing is pushed.
    view->onClickShareBtn(*view->shareButton(1));
    loop.runUntilIdle();
    EXPECT_TRUE(ui::Popup::showingPopups().empty()) << "the pop-up closes whatever the share did";
    EXPECT_EQ(nav->topViewController(), root) << "a cancelled share opens nothing";

    root->showBannerView(banner, [&](bool yes) { claimed = yes; });
    view = std::dynamic_pointer_cast<CaiPiaoView>(ui::Popup::showingPopups().at(0)->contentView());
    share->setResult(svc::ShareState::Success);
    // Share button 0 with a successful result: the share carries share_url and the claim form is
    // pushed; claimed is set only when the form's didBlock runs.
    view->onClickShareBtn(*view->shareButton(0));
    loop.runUntilIdle();
    ASSERT_EQ(share->requests().size(), 2u);
    EXPECT_EQ(share->requests()[1].content.url, "http://127.0.0.1:1/campaign");
    auto form = std::dynamic_pointer_cast<CheckPhoneViewController>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->share_url, std::optional<std::string>("http://127.0.0.1:1/campaign"));
    EXPECT_FALSE(claimed);
    form->didBlock(true);
    EXPECT_EQ(claimed, std::optional<bool>(true));
}

TEST_F(BannerActionsTest, AnOpenerGoneBeforeTheShareEndsPushesNothing) {
    auto opener = std::make_shared<BaseViewController>();
    nav->pushViewController(opener, false);
    auto banner = std::make_shared<BannerModel>();
    banner->slide_type = 6;
    opener->showBannerView(banner, nullptr);
    auto view = std::dynamic_pointer_cast<CaiPiaoView>(ui::Popup::showingPopups().at(0)->contentView());
    // Holding keeps the share pending until complete() is called.
    share->setHolding(true);
    view->onClickShareBtn(*view->shareButton(1));
    ASSERT_EQ(share->heldCount(), 1u);
    EXPECT_EQ(share->requests()[0].content.url, OrvServerSettings::current().shareDownloadUrl())
        << "a campaign without a link shares the download page";

    // The opener is popped and released; the weak_ptr confirms it is destroyed before the share
    // completes.
    nav->popViewController(false);
    std::weak_ptr<BaseViewController> gone = opener;
    opener.reset();
    loop.runUntilIdle();
    ASSERT_TRUE(gone.expired());
    // The held share ends successfully, yet with its opener gone nothing is pushed.
    EXPECT_TRUE(share->complete(svc::ShareState::Success));
    loop.runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(BannerActionsTest, WithoutMakersOnlyCoresOwnPageOpens) {
    // An empty ScreenMakers leaves every maker unset.
    ScreenMakers::install({});
    struct Case {
        int64_t type;
        bool received;
        // With no makers, only type 3 opens a screen: core's own WebViewController, pushed.
        bool web; // core's own page
    } cases[] = {{1, false, false}, {3, false, true}, {5, false, false}, {6, true, false}, {6, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.received ? " received" : ""));
        auto banner = std::make_shared<BannerModel>();
        banner->slide_type = c.type;
        banner->channel_id = 21;
        banner->pg_id = 88;
        banner->pg_playtime = kNow - 600; // on now
        banner->pg_endtime = kNow + 600;
        banner->slide_link = "http://127.0.0.1:1/page";
        banner->share_url = "http://127.0.0.1:1/campaign";
        banner->received = c.received;
        root->showBannerView(banner, nullptr);
        settle();
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_TRUE(ui::Popup::showingPopups().empty());
        EXPECT_EQ(bool(std::dynamic_pointer_cast<WebViewController>(nav->topViewController())), c.web);
        EXPECT_EQ(nav->viewControllers().size(), c.web ? 2u : 1u);
        nav->popToRootViewController(false);
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        loop.advance(1);
    }

    // The pop-up without the claim form's maker: the share goes out, nothing is pushed, nobody hears of a claim.
    ScreenMakers popupOnly;
    // Only the pop-up maker is given: it builds the CaiPiaoView for the share URL and hands the
    // share block on.
    popupOnly.campaignPopup = [](std::optional<std::string> shareUrl, std::function<void(bool)> shareBlock) {
        auto view = CaiPiaoView::initWithShareUrl(std::move(shareUrl));
        view->shareBlock = std::move(shareBlock);
        return std::static_pointer_cast<ui::View>(view);
    };
    ScreenMakers::install(popupOnly);
    auto banner = std::make_shared<BannerModel>();
    banner->slide_type = 6;
    banner->share_url = "http://127.0.0.1:1/campaign";
    std::optional<bool> claimed;
    root->showBannerView(banner, [&](bool yes) { claimed = yes; });
    ASSERT_EQ(ui::Popup::showingPopups().size(), 1u);
    auto view = std::dynamic_pointer_cast<CaiPiaoView>(ui::Popup::showingPopups()[0]->contentView());
    ASSERT_TRUE(view);
    share->setResult(svc::ShareState::Success);
    view->onClickShareBtn(*view->shareButton(0));
    loop.runUntilIdle();
    // One share request: the earlier rows made none.
    EXPECT_EQ(share->requests().size(), 1u);
    EXPECT_EQ(nav->topViewController(), root);
    // With no claim form maker, claimed stays unset.
    EXPECT_FALSE(claimed);
}

} // namespace
