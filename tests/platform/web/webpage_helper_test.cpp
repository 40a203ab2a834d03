#include "support/AppTestEnvironment.h"
#include "support/ConsoleText.h"
#include "support/PageBytes.h"

#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Limits.h"
#include "platform/rt/Timer.h"
#include "platform/ui/URLCache.h"
#include "platform/web/WebPageProcess.h"
#include "platform/web/WebView.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Calls : public web::WebViewDelegate {
public:
    std::vector<std::string> calls;
    void webViewDidStartLoad(web::WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(web::WebView&) override { calls.push_back("finish"); }
    void didFailLoadWithError(web::WebView&, const std::string& error) override { calls.push_back("fail " + error); }
};

// The process's resident memory now, in bytes.
uint64_t residentBytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) << 10;
    return 0;
}

// True once the process is gone, reaped and all (no zombie left either).
bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Pages made to cost a layout engine what no count of their markup shows, each shown in a web view whose page
// helper holds the cost.
class WebPageHelperTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        server.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            std::lock_guard lock(mutex);
            auto it = pages.find(req.path);
            if (it == pages.end())
                out->respond(404);
            else
                out->respond(200, {{"Content-Type", "text/html; charset=utf-8"}}, it->second);
        });
        ASSERT_TRUE(server.start());
        web = std::make_shared<web::WebView>();
        calls = std::make_shared<Calls>();
        web->setDelegate(calls);
        ui::URLCache::shared().removeAllCachedResponses();
    }
    void TearDown() override {
        web.reset();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        server.stop();
        AppTestEnvironment::TearDown();
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }
    void serve(const std::string& path, std::string body) {
        std::lock_guard lock(mutex);
        pages[path] = std::move(body);
    }
    bool ended() {
        return !calls->calls.empty() && (calls->calls.back() == "finish" || calls->calls.back().rfind("fail", 0) == 0);
    }
    // Loads a page and waits until its helper works at it; the helper's process.
    pid_t loadUntilWorking(const std::string& path) {
        web->loadRequest(url(path));
        if (!loop.runUntil([&] { return web->page() != nullptr && web->isLayingOut(); }, 30))
            return -1;
        return web->page()->pid();
    }

    net::HttpServer server;
    std::mutex mutex;
    std::map<std::string, std::string> pages;
    std::shared_ptr<web::WebView> web;
    std::shared_ptr<Calls> calls;
};

// Each page overruns its helper: the helper ends there, the view says the page could not be shown, one console line
// names the end, and the program's memory and main loop are as they were; a small page then shows as ever.
struct OverrunningPage {
    const char* name;
    std::function<std::string()> html;
    std::vector<std::string> ends; // what ends it: where its memory grows as fast as it takes time, either
    friend void PrintTo(const OverrunningPage& row, std::ostream* out) { *out << row.name; }
};

const OverrunningPage kOverrunningPages[] = {
    {"before_boxes", [] { return page_bytes::beforeBoxes(); }, {"over its memory", "over its time"}},
    {"css_cell_spans", [] { return page_bytes::cssCellSpans(); }, {"over its memory", "over its time"}},
    {"never_styled", [] { return page_bytes::nestedSelector(); }, {"over its time"}},
};

class WebPageOverrunTest : public WebPageHelperTest, public ::testing::WithParamInterface<OverrunningPage> {};

TEST_P(WebPageOverrunTest, APageThatOverrunsItsHelperEndsOnlyItsHelper) {
    const OverrunningPage& row = GetParam();
    const std::string html = row.html();
    const double limit = web::WebPageProcess::stepSeconds(html.size());
    serve("/page", html);
    serve("/small", "<title>small</title><p>a small page</p>");
    const uint64_t before = residentBytes();
    pid_t pid = -1;
    const std::string said = consoleTextWhile([&] {
        pid = loadUntilWorking("/page");
        ASSERT_GT(pid, 0);
        // The main loop answers while the helper works: a timer fires when it is due.
        bool fired = false;
        auto timer = rt::Timer::create(0.1, false, [&] { fired = true; });
        loop.advance(0.2);
        EXPECT_TRUE(fired);
        EXPECT_TRUE(web->isLayingOut());
        ASSERT_TRUE(loop.runUntil([&] { return ended(); }, 4 * limit + 30));
    });
    EXPECT_EQ(calls->calls, (std::vector<std::string>{"start", "fail the page could not be shown"}));
    EXPECT_EQ(web->message(), web::WebView::kCouldNotShowText);
    EXPECT_FALSE(web->page());
    EXPECT_TRUE(web->text().empty());
    const auto lines = linesWith(said, "could not be shown: its helper went");
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_NE(lines[0].find(url("/page")), std::string::npos) << lines[0];
    EXPECT_TRUE(std::any_of(row.ends.begin(), row.ends.end(), [&](const std::string& end) {
        return lines[0].find(end) != std::string::npos;
    })) << lines[0];
    EXPECT_TRUE(loop.runUntil([&] { return gone(pid); }, 5)) << "the helper is reaped";
    EXPECT_LT(residentBytes(), before + (uint64_t(64) << 20)) << "the page's memory was the program's";

    web->loadRequest(url("/small"));
    ASSERT_TRUE(loop.runUntil([&] { return web->title() == "small"; }, 30));
    EXPECT_TRUE(web->message().empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, WebPageOverrunTest, ::testing::ValuesIn(kOverrunningPages),
                         [](const ::testing::TestParamInfo<OverrunningPage>& info) { return info.param.name; });

// Leaving a page whose styles never finish ends its helper at once, whichever way it is left: nothing goes on
// working at a page nobody waits for.
TEST_F(WebPageHelperTest, LeavingAPageEndsItsHelperAtOnce) {
    serve("/selector", page_bytes::nestedSelector(250, 6));
    serve("/small", "<title>small</title><p>a small page</p>");
    struct Case {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"a new load", [&] { web->loadRequest(url("/small")); }},
        {"stopLoading", [&] { web->stopLoading(); }},
        {"the view going away", [&] { web.reset(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!web) {
            web = std::make_shared<web::WebView>();
            web->setDelegate(calls);
        }
        calls->calls.clear();
        const pid_t pid = loadUntilWorking("/selector");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(web->isLayingOut());
        c.leave();
        EXPECT_TRUE(loop.runUntil([&] { return gone(pid); }, 5)) << "the helper still runs";
        EXPECT_EQ(std::count(calls->calls.begin(), calls->calls.end(), "fail the page could not be shown"), 0);
    }
}

// A page shown keeps its helper, which answers what a tap and the tests ask; a link followed starts a new helper
// and ends the old, so two pages are never held at once.
TEST_F(WebPageHelperTest, AFollowedLinkEndsTheShownPagesHelper) {
    serve("/first", "<title>first</title><body style='margin:0'><a id=top href='/second' style='display:block;"
                    "height:100px'>second</a><p>words</p></body>");
    serve("/second", "<title>second</title><p>more words</p>");
    web->setFrame({0, 0, 320, 480});
    web->loadRequest(url("/first"));
    ASSERT_TRUE(loop.runUntil([&] { return web->title() == "first"; }, 30));
    const pid_t first = web->page()->pid();
    EXPECT_FALSE(gone(first));
    EXPECT_EQ(web->page()->linkAt({10, 10}), url("/second"));
    EXPECT_EQ(web->page()->anchorTop("top"), 0);
    auto lines = web->page()->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "words");
    EXPECT_GT(lines[1].box.y(), 99);
    web->followLink(url("/second"));
    EXPECT_TRUE(loop.runUntil([&] { return gone(first); }, 5)) << "the first page's helper is ended at once";
    ASSERT_TRUE(loop.runUntil([&] { return web->title() == "second"; }, 30));
    EXPECT_NE(web->page()->pid(), first);
    auto held = web->page()->pagesHeld(false);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->second, 1u) << "one page in the helper at most";
}

} // namespace
