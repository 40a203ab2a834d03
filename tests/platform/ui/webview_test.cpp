/*
 * Loads pages into a WebView from a local HTTP server and records each delegate callback, in
 * order, as a string. The server answers "/page" with a small HTML page, "/slow" after a delay,
 * and any other path with 404. Each test starts a load, then runs the test loop until the last
 * recorded call is "finish" or "fail". It then checks the call sequence, the title and text read
 * from the page, the current URL and the shared URL cache. The fixture owns the server, the view
 * and the log, and takes them down in a fixed order.
 */
#include "support/AppTestEnvironment.h"

#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebView.h"

#include <chrono>
#include <thread>

namespace {

class PageLog : public ui::WebViewDelegate {
public:
    std::vector<std::string> calls;
    std::vector<std::string> refused;
    // Each navigation question is logged, with "link " added for clicked links. Returning false
    // for any URL in refused vetoes that load, so a refused URL logs only this line.
    bool shouldStartLoadWithRequest(ui::WebView&, const std::string& url, ui::WebNavigationType type) override {
        calls.push_back(std::string("should ") + (type == ui::WebNavigationType::LinkClicked ? "link " : "") + url);
        return std::find(refused.begin(), refused.end(), url) == refused.end();
    }
    void webViewDidStartLoad(ui::WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(ui::WebView&) override { calls.push_back("finish"); }
    void didFailLoadWithError(ui::WebView&, const std::string&) override { calls.push_back("fail"); }
};

class WebViewTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        server.setHandler([](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            if (req.path == "/page")
                out->respond(
                    200, {{"Content-Type", "text/html; charset=utf-8"}},
                    "<html><head><title>关于 &amp; 帮助</title><style>p{}</style></head><body>"
                    "<script>var x = '<p>';</script><p>OmbraTV 看直播</p><!-- note --><div>第二段&nbsp;&#20320;</div>"
                    "</body></html>");
            else if (req.path == "/slow") {
                // The delay keeps the load in flight long enough for a test to see "start" and
                // stop it before any response arrives.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                out->respond(200, {}, "<title>slow</title>");
            } else
                out->respond(404);
        });
        ASSERT_TRUE(server.start());
        web = std::make_shared<ui::WebView>();
        log = std::make_shared<PageLog>();
        web->setDelegate(log);
        // The cache is shared between tests, so clearing it here lets a test count only the
        // responses its own loads stored.
        ui::URLCache::shared().removeAllCachedResponses();
    }
    void TearDown() override {
        // The view is dropped first, and the loop waits for running HTTP tasks to reach zero, so
        // the server is stopped only once no request is still being answered.
        web.reset();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        server.stop();
        AppTestEnvironment::TearDown();
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }
    // Returns false if neither "finish" nor "fail" becomes the last call within the loop's limit,
    // so callers assert on it before reading the log.
    bool settle() {
        return loop.runUntil(
            [&] { return !log->calls.empty() && (log->calls.back() == "finish" || log->calls.back() == "fail"); }, 5);
    }
    net::HttpServer server;
    std::shared_ptr<ui::WebView> web;
    std::shared_ptr<PageLog> log;
};

TEST_F(WebViewTest, APageLoadsWithItsTitleAndTextAndStartAndFinishOnce) {
    web->loadRequest(url("/page"));
    EXPECT_EQ(log->calls.size(), 1u); // only the question: the start comes later, on the loop
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/page"), "start", "finish"}));
    EXPECT_EQ(web->title(), "关于 & 帮助");
    // Script, style and comment contents drop out, the paragraph and the div become lines joined
    // by "\n", and &nbsp; reads as a space.
    EXPECT_EQ(web->text(), "OmbraTV 看直播\n第二段 你");
    EXPECT_EQ(web->currentURL(), url("/page"));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(ui::URLCache::shared().count(), 1u);
    ui::URLCache::shared().removeAllCachedResponses();
    EXPECT_EQ(ui::URLCache::shared().count(), 0u);
}

TEST_F(WebViewTest, FailuresRefusalsAndNonWebAddresses) {
    web->loadRequest(url("/missing"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/missing"), "start", "fail"}));

    log->calls.clear();
    web->loadRequest("file:///etc/passwd");
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->calls.back(), "fail");
    EXPECT_TRUE(web->text().empty());

    log->calls.clear();
    log->refused = {url("/page")};
    web->followLink(url("/page"));
    loop.runUntilIdle();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should link " + url("/page")})); // refused by the hook
}

TEST_F(WebViewTest, StoppingEndsALoadSilentlyAndReloadLoadsAgain) {
    web->loadRequest(url("/slow"));
    loop.runUntil([&] { return log->calls.size() >= 2; }, 5); // started
    web->stopLoading();
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
    loop.runUntilIdle();
    // A stopped load ends after "start" with neither "finish" nor "fail", so stopping is not
    // reported as a failure.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/slow"), "start"}));
    EXPECT_FALSE(web->isLoading());

    web->reload();
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->title(), "slow");

    log->calls.clear();
    web->loadHTMLString("<title>模板</title><p>hello</p>");
    ASSERT_TRUE(settle());
    // A string load still asks the delegate first, under about:blank, and then starts and finishes
    // like a request.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should about:blank", "start", "finish"}));
    EXPECT_EQ(web->text(), "hello");
    EXPECT_TRUE(web->currentURL().empty()); // no base address: nothing was requested
}

} // namespace
