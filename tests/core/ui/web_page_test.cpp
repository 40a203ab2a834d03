/*
 * Tests WebViewController, which shows a banner's link in a web view pushed on a
 * KuvNavigationController. A local HttpServer serves the HTML page at /page, returns 404 for the
 * first /flaky request and the page after that, never answers /hold, and returns 404 for anything
 * else. It counts hits per path under a mutex that hitsOf also takes. The tests follow the page
 * from its progress notice through a finished load, a failed first load with its status view and
 * retry, and a 30-second time-out. They also cover a failure over a page already shown, non-http
 * links, a cancelled load, no banner, and leaving while a load is running.
 */
#include "WidgetTest.h"

#include "core/model/BannerModel.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/WebViewController.h"
#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/URLCache.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

// The notice showing on a view, if any: its text, or "progress" for the spinner.
std::optional<std::string> noticeOn(const ui::View& view) {
    // Only direct subviews are searched, and a HUD counts only while it is showing.
    for (auto& v : view.subviews())
        if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing())
            return hud->mode() == ui::ProgressHUDMode::Text ? hud->labelText() : std::string("progress");
    return std::nullopt;
}

class WebPageTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        server.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            int seen;
            {
                std::lock_guard lock(mutex);
                // The hit is counted before the answer is chosen, so /flaky's count is 1 on its
                // first request and 2 on its retry.
                seen = ++hits[req.path];
                if (req.path == "/hold") {
                    // The responder is kept in held so the request stays open until TearDown
                    // clears it after the server stops.
                    held.push_back(out); // answered never: the page times out
                    return;
                }
            }
            if (req.path == "/page" || (req.path == "/flaky" && seen > 1))
                out->respond(200, {{"Content-Type", "text/html; charset=utf-8"}},
                             "<html><head><title>关于我们</title></head><body><p>OmbraTV 看直播</p></body></html>");
            else
                out->respond(404);
        });
        ASSERT_TRUE(server.start());
        // Clears stored responses so a page cached by an earlier test cannot answer this one.
        ui::URLCache::shared().removeAllCachedResponses();
    }
    void TearDown() override {
        // Drops the screens and detaches the root before waiting up to 5 seconds for HTTP tasks,
        // then stops the server. Only after that are the held responders released.
        nav.reset();
        page.reset();
        window->setRootViewController(nullptr);
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        server.stop();
        held.clear();
        WidgetTest::TearDown();
    }

    std::string url(const std::string& path) const {
        // The server's port is read at call time, so this must be called after start().
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    int hitsOf(const std::string& path) {
        std::lock_guard lock(mutex);
        return hits[path];
    }

    // Opens the page of a banner the way an opener does: pushed on a tab's stack.
    void open(const std::string& link, const std::string& title = "活动详情") {
        auto banner = std::make_shared<BannerModel>();
        banner->slide_type = 3;
        banner->slide_title = title;
        banner->slide_link = link;
        auto root = std::make_shared<BaseViewController>();
        nav = KuvNavigationController::create(root);
        window->setRootViewController(nav);
        loop.runUntilIdle();
        page = WebViewController::initWithBannerModel(banner);
        nav->pushViewController(page, false);
        loop.runUntilIdle();
    }
    bool settle() {
        // Returns false if the HTTP tasks or the web view are still busy after 5 seconds, which
        // the callers assert against.
        return loop.runUntil([&] { return net::HttpTask::runningCount() == 0 && !page->webView()->isLoading(); }, 5);
    }
    bool errorShown() const {
        // The error counts as shown only when the view is visible, shows the network-failure text
        // and shows the retry button.
        auto& status = page->dataStatusView();
        return !status->isHidden() && status->stateLabel()->text() == "无法连接到网络" &&
               !status->retryButton()->isHidden();
    }

    net::HttpServer server;
    std::mutex mutex;
    std::map<std::string, int> hits;
    std::vector<std::shared_ptr<net::HttpResponder>> held;
    std::shared_ptr<KuvNavigationController> nav;
    std::shared_ptr<WebViewController> page;
};

TEST_F(WebPageTest, ShowsTheBannersPageUnderItsTitleAndSwitchesTheCachesOff) {
    auto& defaults = store::UserDefaults::standard();
    // Non-default values are stored first, so the checks below prove the page reset them.
    defaults.setInteger(WebViewController::kCacheModelKey, 1);
    defaults.setBoolean(WebViewController::kDiskImageCacheKey, true);
    defaults.setBoolean(WebViewController::kOfflineCacheKey, true);

    open(url("/page"), "关于我们");
    auto title = std::dynamic_pointer_cast<ui::Label>(page->navigationItem().titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "关于我们");
    EXPECT_EQ(page->navigationItem().leftBarButtonItem() != nullptr, true) << "the stack's back button";
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("progress")) << "while the page loads";

    ASSERT_TRUE(settle());
    EXPECT_EQ(page->webView()->title(), "关于我们");
    EXPECT_EQ(page->webView()->text(), "OmbraTV 看直播");
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
    EXPECT_TRUE(page->dataStatusView()->isHidden());
    EXPECT_TRUE(page->webView()->scalesPageToFit);
    EXPECT_FALSE(page->webView()->scrollView()->bounces());
    EXPECT_EQ(page->webView()->frame(), page->view()->bounds());

    EXPECT_EQ(defaults.integer(WebViewController::kCacheModelKey), 0);
    EXPECT_FALSE(defaults.boolean(WebViewController::kDiskImageCacheKey));
    EXPECT_FALSE(defaults.boolean(WebViewController::kOfflineCacheKey));
    // The offline key is written as false rather than removed.
    EXPECT_TRUE(defaults.has(WebViewController::kOfflineCacheKey));

    // 31 seconds is past the 30-second time-out armed at the start of the load.
    loop.advance(31);
    EXPECT_TRUE(page->dataStatusView()->isHidden()) << "a finished page never reports a time-out";
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
}

TEST_F(WebPageTest, AFailedFirstLoadShowsTheStatusViewAndRetryLoadsTheAddressAgain) {
    open(url("/flaky"));
    ASSERT_TRUE(settle());
    // The first /flaky request gets a 404, so exactly one hit comes with the error.
    EXPECT_EQ(hitsOf("/flaky"), 1);
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt) << "the progress notice went";

    window->layoutIfNeeded();
    // Tapping the label reaches the status view's retry, which loads the banner's address again.
    ui::TouchSimulator(window).tap(page->dataStatusView()->stateLabel());
    EXPECT_TRUE(page->dataStatusView()->isHidden()) << "the retry hides the status view first";
    ASSERT_TRUE(settle());
    EXPECT_EQ(hitsOf("/flaky"), 2) << "the banner's address is asked for again";
    EXPECT_EQ(page->webView()->title(), "关于我们");
    EXPECT_TRUE(page->dataStatusView()->isHidden());
    loop.advance(31);
    EXPECT_TRUE(page->dataStatusView()->isHidden()) << "the finished retry took the first time-out with it";
}

TEST_F(WebPageTest, APageThatDoesNotAnswerIn30SecondsReportsAFailure) {
    open(url("/hold"));
    ASSERT_TRUE(loop.runUntil([&] { return hitsOf("/hold") == 1; }, 5));
    // 29.9 seconds is still before the time-out; 0.2 more makes 30.1 seconds and raises the error.
    loop.advance(29.9);
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("progress"));
    EXPECT_TRUE(page->dataStatusView()->isHidden());
    loop.advance(0.2);
    EXPECT_TRUE(errorShown());
    // The progress notice is gone within a second of the time-out.
    loop.advance(1);
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
}

TEST_F(WebPageTest, AFailureOverAShownPageOnlyTellsAndTheFailedStartReportsAgainAfter30Seconds) {
    open(url("/page"));
    ASSERT_TRUE(settle());
    // A 404 on a link followed from a shown page only shows a brief text notice and leaves the
    // status view hidden.
    page->webView()->followLink(url("/missing"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("网络连接失败"));
    EXPECT_TRUE(page->dataStatusView()->isHidden()) << "the page stays as it is";
    loop.advance(1);
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
    // 1 + 29.5 seconds after the failure, the time-out armed by the first load still fires and
    // shows the notice again.
    loop.advance(29.5);
    EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>("网络连接失败")) << "the start's time-out still runs";
}

TEST_F(WebPageTest, AnAddressThatIsNotHttpShowsTheErrorWithoutLoading) {
    // The empty link is included too; for each one, the status view must show without any request
    // being made.
    for (std::string link : {"javascript:alert(1)", "file:///etc/passwd", "ftp://127.0.0.1/x", ""}) {
        SCOPED_TRACE(link);
        open(link, "活动");
        loop.advance(1);
        EXPECT_TRUE(errorShown());
        EXPECT_EQ(page->webView()->currentURL(), "") << "nothing was requested";
        EXPECT_FALSE(page->webView()->isLoading());
        auto title = std::dynamic_pointer_cast<ui::Label>(page->navigationItem().titleView());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "活动") << "the title still shows";
        // Calls the retry handler directly, without a tap, and the error must remain.
        page->dataStatusView()->btnRetry(*page->dataStatusView()->retryButton());
        EXPECT_TRUE(errorShown()) << "a retry cannot make it a web address";
    }
}

TEST_F(WebPageTest, ALoadCancelledByTheNextIsNoFailure) {
    open(url("/hold"));
    ASSERT_TRUE(loop.runUntil([&] { return hitsOf("/hold") == 1; }, 5));
    // Following a new link while /hold is pending cancels it, and that cancellation must not count
    // as a failure.
    page->webView()->followLink(url("/page"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->webView()->title(), "关于我们");
    EXPECT_TRUE(page->dataStatusView()->isHidden());
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt) << "no failure notice for the cancelled load";
}

TEST_F(WebPageTest, WithoutABannerNothingLoads) {
    // A controller built without a banner loads its view but requests nothing.
    auto bare = std::make_shared<WebViewController>();
    bare->view();
    loop.advance(1);
    EXPECT_EQ(bare->webView()->currentURL(), "");
    EXPECT_TRUE(bare->dataStatusView()->isHidden());
}

TEST_F(WebPageTest, LeavingWhileThePageLoadsStopsItAndEmptiesTheResponseCache) {
    // A response is stored first, so the emptied cache after leaving is the page's own doing.
    ui::URLCache::shared().storeResponse(url("/page"), "<title>old</title>");
    open(url("/hold"));
    ASSERT_TRUE(loop.runUntil([&] { return hitsOf("/hold") == 1; }, 5));
    auto web = page->webView();
    ASSERT_TRUE(web->isLoading());
    nav->popViewController(false);
    loop.runUntilIdle();
    // The weak pointer confirms the page is freed once the test drops its reference after the pop.
    std::weak_ptr<WebViewController> gone = page;
    page.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->superview(), nullptr);
    EXPECT_EQ(ui::URLCache::shared().count(), 0u);
    EXPECT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5));
    // Advancing past 30 seconds lets the armed time-out fire after the screen is gone.
    loop.advance(31); // the armed time-out never reaches the freed screen
}

} // namespace
