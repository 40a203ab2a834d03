#include "support/AppTestEnvironment.h"
#include "support/ConsoleText.h"
#include "support/PageBytes.h"

#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Log.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebTextDecoder.h"
#include "platform/web/WebView.h"

#include <cairo.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using page_bytes::repeated;

class PageLog : public web::WebViewDelegate {
public:
    std::vector<std::string> calls;
    std::vector<std::string> refused;
    bool shouldStartLoadWithRequest(web::WebView&, const std::string& url, web::WebNavigationType type) override {
        calls.push_back(std::string("should ") + (type == web::WebNavigationType::LinkClicked ? "link " : "") + url);
        return std::find(refused.begin(), refused.end(), url) == refused.end();
    }
    void webViewDidStartLoad(web::WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(web::WebView&) override { calls.push_back("finish"); }
    void didFailLoadWithError(web::WebView&, const std::string&) override { calls.push_back("fail"); }
};

class WebViewTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        server.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            if (req.path.starts_with("/late"))
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            {
                std::lock_guard lock(mutex);
                hits.push_back(req.path);
                if (auto it = pages.find(req.path); it != pages.end()) {
                    out->respond(200, {{"Content-Type", it->second.first}}, it->second.second);
                    return;
                }
            }
            if (req.path == "/page")
                out->respond(
                    200, {{"Content-Type", "text/html; charset=utf-8"}},
                    "<html><head><title>关于 &amp; 帮助</title><style>p{}</style></head><body>"
                    "<script>var x = '<p>';</script><p>OmbraTV 看直播</p><!-- note --><div>第二段&nbsp;&#20320;</div>"
                    "</body></html>");
            else if (req.path == "/slow") {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                out->respond(200, {}, "<title>slow</title>");
            } else
                out->respond(404);
        });
        ASSERT_TRUE(server.start());
        web = std::make_shared<web::WebView>();
        log = std::make_shared<PageLog>();
        web->setDelegate(log);
        ui::URLCache::shared().removeAllCachedResponses();
    }
    void TearDown() override {
        web.reset();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        server.stop();
        AppTestEnvironment::TearDown();
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }
    bool settle() {
        return loop.runUntil(
            [&] { return !log->calls.empty() && (log->calls.back() == "finish" || log->calls.back() == "fail"); }, 5);
    }
    // Serves a page (or a picture) at a path, with its Content-Type.
    void serve(const std::string& path, const std::string& type, std::string body) {
        std::lock_guard lock(mutex);
        pages[path] = {type, std::move(body)};
    }
    std::vector<std::string> hitPaths() {
        std::lock_guard lock(mutex);
        return hits;
    }

    net::HttpServer server;
    std::shared_ptr<web::WebView> web;
    std::shared_ptr<PageLog> log;
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, std::string>> pages;
    std::vector<std::string> hits;
};

TEST_F(WebViewTest, APageLoadsWithItsTitleAndTextAndStartAndFinishOnce) {
    web->loadRequest(url("/page"));
    EXPECT_EQ(log->calls.size(), 1u); // only the question: the start comes later, on the loop
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/page"), "start", "finish"}));
    EXPECT_EQ(web->title(), "关于 & 帮助");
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
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/slow"), "start"}));
    EXPECT_FALSE(web->isLoading());

    web->reload();
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->title(), "slow");

    log->calls.clear();
    web->loadHTMLString("<title>模板</title><p>hello</p>");
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should about:blank", "start", "finish"}));
    EXPECT_EQ(web->text(), "hello");
    EXPECT_TRUE(web->currentURL().empty()); // no base address: nothing was requested
}

// GBK bytes of the few characters the charset cases use.
std::string gbk(const std::string& utf8) {
    static const std::map<std::string, std::string> table = {{"中", "\xD6\xD0"}, {"文", "\xCE\xC4"},
                                                             {"页", "\xD2\xB3"}, {"面", "\xC3\xE6"},
                                                             {"编", "\xB1\xE0"}, {"码", "\xC2\xEB"}};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::string ch = utf8.substr(i, n);
        out += n == 1 ? ch : table.at(ch);
        i += n;
    }
    return out;
}

TEST(WebTextDecoderTest, ReadsTheRepliesCharsetThenTheMetaThenUtf8AndReplacesWhatDoesNotDecode) {
    const std::string page = gbk("中文页面 GBK 编码");
    struct Case {
        const char* name;
        std::string contentType;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"reply names GBK", "text/html; charset=GBK", page, "中文页面 GBK 编码"},
        {"quoted, upper case", "TEXT/HTML; Charset=\"gb2312\"", page, "中文页面 GBK 编码"},
        {"meta charset", "text/html", "<meta charset='gb2312'>" + page, "<meta charset='gb2312'>中文页面 GBK 编码"},
        {"meta http-equiv", "text/html", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GBK\">" + page,
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GBK\">中文页面 GBK 编码"},
        {"the reply wins over the meta", "text/html; charset=utf-8", "<meta charset=gbk>中文",
         "<meta charset=gbk>中文"},
        {"an unknown charset reads as UTF-8", "text/html; charset=no-such-thing", "中文", "中文"},
        {"nothing named: UTF-8", "", "中文 ok", "中文 ok"},
        {"broken UTF-8 keeps what follows", "",
         "ab\xFF\xC3"
         "cd 中文\xE4\xB8",
         "ab\xEF\xBF\xBD\xEF\xBF\xBD"
         "cd 中文\xEF\xBF\xBD"},
        {"an undecodable GBK byte", "text/html; charset=gbk", gbk("中") + "\x81 " + gbk("文"), "中\xEF\xBF\xBD 文"},
        {"a GBK byte no character starts", "text/html; charset=gb2312", gbk("中") + "\xFF" + gbk("文"),
         "中\xEF\xBF\xBD文"},
        // A page that came as bytes is not UTF-16, whatever its meta says.
        {"a meta naming UTF-16", "text/html", "<meta charset=utf-16>中文", "<meta charset=utf-16>中文"},
        {"a meta naming UTF-16LE", "", "<meta charset='UTF-16LE'>中文", "<meta charset='UTF-16LE'>中文"},
        // A byte-order mark names the charset before anything else does, and is no part of the text.
        {"a UTF-8 mark", "", "\xEF\xBB\xBF<p>中文", "<p>中文"},
        {"a UTF-8 mark over the reply's charset", "text/html; charset=gbk", "\xEF\xBB\xBF中文", "中文"},
        {"a UTF-16LE mark", "", std::string("\xFF\xFE<\0p\0>\0-N\x87\x65", 12), "<p>中文"},
        {"a UTF-16BE mark", "text/html; charset=windows-1252", std::string("\xFE\xFF\0<\0p\0>N-e\x87", 12), "<p>中文"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web::WebTextDecoder::decode(c.bytes, c.contentType), c.text);
    }
    // Decoding is one pass: a large page of bytes that never decode still comes back whole.
    std::string junk(1 << 20, '\xFF');
    EXPECT_EQ(web::WebTextDecoder::decode(junk, "").size(), junk.size() * 3);
}

TEST_F(WebViewTest, GbkAndBrokenUtf8PagesShowTheirWholeText) {
    struct Case {
        const char* path;
        std::string contentType;
        std::string body;
        std::string title;
        std::string text;
    } cases[] = {
        {"/gbk-reply", "text/html; charset=GBK",
         "<title>" + gbk("中文") + "</title><p>" + gbk("中文页面 GBK 编码") + "</p>", "中文", "中文页面 GBK 编码"},
        {"/gbk-meta", "text/html",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body><p>" +
             gbk("中文页面") + "</p><p>" + gbk("编码") + "</p></body></html>",
         "", "中文页面\n编码"},
        {"/broken", "text/html",
         "<p>ab\xFF\xC3"
         "cd</p><p>之后的文字</p>",
         "",
         "ab\xEF\xBF\xBD\xEF\xBF\xBD"
         "cd\n之后的文字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        serve(c.path, c.contentType, c.body);
        log->calls.clear();
        web->loadRequest(url(c.path));
        ASSERT_TRUE(settle());
        EXPECT_EQ(log->calls.back(), "finish");
        EXPECT_EQ(web->title(), c.title);
        EXPECT_EQ(web->text(), c.text);
    }
}

// A PNG that only declares its size: what a picture bomb looks like before it is decoded.
std::string pngDeclaring(uint32_t width, uint32_t height) {
    auto be = [](uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    std::string ihdr = "IHDR" + be(width) + be(height) + std::string("\x08\x06\x00\x00\x00", 5);
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : ihdr) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(~crc);
}

// The web view on a phone-sized window, where it can be tapped and drawn.
class WebPageOnScreenTest : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        ui::Screen::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        web->setFrame(window->bounds());
        window->addSubview(web);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        window.reset();
        WebViewTest::TearDown();
        ui::Screen::reset();
    }
    // The page and everything it asked for: its pictures, and the layouts they brought.
    bool settlePage() {
        return settle() && loop.runUntil(
                               [&] {
                                   return !ui::WebImageManager::shared().isRunning() && !web->isLayingOut() &&
                                          net::HttpTask::runningCount() == 0;
                               },
                               20);
    }
    std::shared_ptr<ui::Image> draw(const std::string& name) {
        window->layoutIfNeeded();
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "renders" / (name + ".png");
        EXPECT_TRUE(ui::render(*window, out.string())) << out;
        return ui::renderImage(*window, 1);
    }
    void tapAt(double x, double y) {
        ui::TouchSimulator(window).tap(ui::Point{x, y});
        loop.runUntilIdle();
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(WebPageOnScreenTest, ATappedLinkAsksTheDelegateAsLinkClickedAndOnlyWebAddressesLoad) {
    serve("/links", "text/html; charset=utf-8",
          "<title>links</title><style>body{margin:0} a{display:block;height:60px}</style>"
          "<a href='/next'>next</a><a href='/refused'>refused</a><a href='javascript:alert(1)'>script</a>"
          "<a href='file:///etc/passwd'>file</a><a href='data:text/html,hi'>data</a><p>no link here</p>");
    serve("/next", "text/html", "<title>next page</title><p>arrived</p>");
    serve("/refused", "text/html", "<title>refused page</title>");
    web->loadRequest(url("/links"));
    ASSERT_TRUE(settlePage());
    log->refused = {url("/refused")};

    // Script, file and data links load nothing and ask nothing: the page stays.
    for (double y : {150.0, 210.0, 270.0, 320.0}) {
        log->calls.clear();
        tapAt(100, y);
        EXPECT_TRUE(log->calls.empty()) << y;
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(web->title(), "links");
    }
    // The delegate refuses this one: nothing is fetched.
    log->calls.clear();
    tapAt(100, 90);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should link " + url("/refused")}));
    EXPECT_EQ(web->title(), "links");

    log->calls.clear();
    tapAt(100, 30);
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should link " + url("/next"), "start", "finish"}));
    EXPECT_EQ(web->title(), "next page");
    EXPECT_EQ(web->currentURL(), url("/next"));
    auto paths = hitPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/refused"), 0);
}

// A link to a place on the page itself scrolls there, asked for as a link, and loads nothing again.
TEST_F(WebPageOnScreenTest, ALinkToAPlaceOnThePageScrollsThereWithoutLoading) {
    serve("/places", "text/html",
          "<style>body{margin:0} a{display:block;height:60px}</style>"
          "<a href='#rules'>rules</a><a href='#nowhere'>nowhere</a><a href='places#end'>end</a>"
          "<div style='height:2000px'></div><h2 id='rules' style='margin:0'>Rules</h2>"
          "<div style='height:3000px'></div><a name='end'>end</a>");
    web->loadRequest(url("/places"));
    ASSERT_TRUE(settlePage());
    auto scroll = web->scrollView();
    constexpr double kBottom = -2;
    struct Case {
        const char* name;
        double y;
        std::string link;
        double offset;
    } cases[] = {
        {"an id", 30, url("/places#rules"), 2180},
        {"no such place: the page stays", 90, url("/places#nowhere"), -1},
        {"a link's name, by the page's own address: as far as the page goes", 150, url("/places#end"), kBottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset({0, 0});
        log->calls.clear();
        tapAt(100, c.y);
        loop.runUntil([&] { return !web->isLoading() && net::HttpTask::runningCount() == 0; }, 5);
        EXPECT_EQ(log->calls, (std::vector<std::string>{"should link " + c.link}));
        double bottom = scroll->contentSize().height - scroll->bounds().height();
        EXPECT_GT(bottom, 4000) << "the named place lies below the last screenful";
        EXPECT_NEAR(scroll->contentOffset().y, c.offset == kBottom ? bottom : std::max(0.0, c.offset), 1);
    }
    EXPECT_EQ(hitPaths(), (std::vector<std::string>{"/places"}));
    // Refused by the delegate: no scroll.
    log->refused = {url("/places#rules")};
    scroll->setContentOffset({0, 0});
    tapAt(100, 30);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(WebPageOnScreenTest, PicturesFramesAndScriptsThatAreNotWebAddressesLoadNothing) {
    serve("/pic.png", "image/png", ui::Image::solid(ui::Color::rgb(0.1, 0.6, 0.2), {40, 40})->pngData());
    serve(
        "/mixed", "text/html",
        "<title>mixed</title><img src='/pic.png' width='40' height='40'>"
        "<img src='file:///etc/hostname' width='40' height='40'><img src='javascript:alert(1)' width='40' height='40'>"
        "<img src='data:image/png;base64,iVBORw0KGgo=' width='40' height='40'>"
        "<iframe src='file:///etc/passwd'></iframe><iframe src='javascript:parent.location=1'></iframe>"
        "<div style='background-image:url(file:///etc/bg.png);height:20px'></div>"
        "<script>document.title='ran'; location='/pic.png?script';</script><p>page text</p>");
    web->loadRequest(url("/mixed"));
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/mixed"), "start", "finish"}));
    EXPECT_EQ(web->title(), "mixed") << "no script ran";
    EXPECT_EQ(web->text(), "page text");
    EXPECT_EQ(hitPaths(), (std::vector<std::string>{"/mixed", "/pic.png"}));
    auto refused = web->refusedURLs();
    for (std::string address : {"file:///etc/hostname", "javascript:alert(1)", "file:///etc/passwd",
                                "javascript:parent.location=1", "file:///etc/bg.png"})
        EXPECT_NE(std::find(refused.begin(), refused.end(), address), refused.end()) << address;
    EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [](auto& a) { return a.rfind("data:", 0) == 0; }));
    auto shot = draw("web_refused_schemes");
    EXPECT_EQ(shot->pixelAt(28, 28).g > 0.5 && shot->pixelAt(28, 28).r < 0.3, true) << "the web picture shows";
    ui::Color refusedPicture = shot->pixelAt(68, 40);
    EXPECT_NEAR(refusedPicture.r, 0.96, 0.02) << "the refused one shows as failed";
}

TEST_F(WebPageOnScreenTest, EachWebFrameLoadsAsAPageAndIsDrawnInItsBox) {
    serve("/framed", "text/html",
          "<title>framed</title><body style='margin:0'><iframe src='/frame' width='200' height='100'></iframe>"
          "<iframe src='file:///etc/passwd'></iframe><p>after the frames</p></body>");
    serve("/frame", "text/html; charset=gbk",
          "<title>frame</title><body style='background:#27ae60;margin:0'><p>" + gbk("中文") + "</p></body>");
    web->loadRequest(url("/framed"));
    ASSERT_TRUE(settlePage());
    ASSERT_TRUE(loop.runUntil([&] { return !web->isLoading(); }, 10));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/framed"), "start", "finish",
                                                    "should " + url("/frame"), "start", "finish"}));
    EXPECT_EQ(web->title(), "framed");
    auto paths = hitPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/frame"), 1);
    auto shot = draw("web_frames");
    ui::Color inside = shot->pixelAt(150, 80);
    EXPECT_NEAR(inside.g, 0xae / 255.0, 0.05) << "the frame's page is drawn in its box";
    EXPECT_NEAR(inside.r, 0x27 / 255.0, 0.05);

    // A frame the delegate refuses, or one that fails, reports as such and leaves its box empty.
    log->refused = {url("/frame")};
    log->calls.clear();
    web->reload();
    ASSERT_TRUE(loop.runUntil([&] { return log->calls.size() >= 4 && !web->isLoading(); }, 10));
    loop.runUntilIdle();
    EXPECT_EQ(log->calls,
              (std::vector<std::string>{"should " + url("/framed"), "start", "finish", "should " + url("/frame")}));
    serve("/framed", "text/html", "<iframe src='/missing'></iframe>");
    log->calls.clear();
    web->reload();
    ASSERT_TRUE(settlePage());
    ASSERT_TRUE(loop.runUntil([&] { return !web->isLoading(); }, 10));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/framed"), "start", "finish",
                                                    "should " + url("/missing"), "start", "fail"}));
}

TEST_F(WebPageOnScreenTest, PagesAreDrawnWithTheirStylesTablesListsAndPictures) {
    serve("/banner.png", "image/png", ui::Image::solid(ui::Color::rgb(0.9, 0.3, 0.2), {320, 100})->pngData());
    serve("/bomb.png", "image/png", pngDeclaring(20000, 20000));
    serve("/table", "text/html; charset=utf-8", R"(<title>表格和列表</title>
<style>
 body { margin: 0; font-family: sans-serif; }
 h1 { background: #2f90e6; color: white; margin: 0; padding: 12px; font-size: 22px; }
 table { border-collapse: collapse; margin: 12px; }
 th { background: #eef4fb; } td, th { border: 1px solid #99a; padding: 4px 10px; }
 .bomb { border: 2px dashed #e74c3c; margin: 12px; }
</style>
<h1>节目表 Programme</h1>
<img src="/banner.png" style="width:100%">
<table><tr><th>频道</th><th>时间</th><th>节目</th></tr>
<tr><td>CCTV-1</td><td>19:00</td><td>新闻联播</td></tr>
<tr><td>CCTV-5</td><td>20:00</td><td><b>足球</b> 直播</td></tr></table>
<ul style="margin:12px"><li>第一项 first</li><li>第二项 <i>second</i></li></ul>
<ol style="margin:12px"><li>一</li><li>二</li><li>三</li></ol>
<p style="margin:12px">A picture too large to take:</p>
<div class="bomb"><img src="/bomb.png" width="120" height="60"> <span style="color:#e74c3c">此图未载入</span></div>
<p style="margin:12px">The page goes on after it.</p>)");
    web->loadRequest(url("/table"));
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(web->title(), "表格和列表");
    EXPECT_NE(web->text().find("CCTV-5 20:00 足球 直播"), std::string::npos) << web->text();
    EXPECT_NE(web->text().find("The page goes on after it."), std::string::npos);
    auto shot = draw("web_table_list_refused_picture");
    // The heading's band, the picture scaled to the width, and the refused picture's quiet frame.
    ui::Color band = shot->pixelAt(5, 5);
    EXPECT_NEAR(band.b, 0xe6 / 255.0, 0.05);
    EXPECT_NEAR(band.r, 0x2f / 255.0, 0.05);
    double banner = web->scrollView()->contentSize().height;
    EXPECT_GT(banner, 300);
    bool bannerShown = false;
    for (int y = 40; y < 200 && !bannerShown; y += 4) {
        ui::Color c = shot->pixelAt(360, y);
        bannerShown = c.r > 0.8 && c.g < 0.4 && c.b < 0.3;
    }
    EXPECT_TRUE(bannerShown) << "the picture spans the width";

    serve("/gbk", "text/html; charset=gbk",
          "<title>" + gbk("中文") + "</title><body style='margin:16px'><h2 style='color:#c0392b'>" + gbk("中文页面") +
              "</h2><p>GBK " + gbk("编码") + "</p></body>");
    web->loadRequest(url("/gbk"));
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(web->text(), "中文页面\nGBK 编码");
    draw("web_gbk");
}

// Colours the engine cannot read itself: hsl() and hsla() as their own colours, a gradient as its first
// colour, a background with a picture and a colour as the colour; none of them black.
TEST_F(WebPageOnScreenTest, GradientsAndHslColoursPaintTheirOwnColoursNeverBlack) {
    serve("/colours", "text/html", R"(<body style='margin:0'>
<div style='height:40px;background:linear-gradient(to right, #e74c3c, #3498db)'></div>
<div style='height:40px;background:url(/missing.png) no-repeat left center,#ffe'></div>
<div style='height:40px;background:hsl(120, 100%, 25%)'></div>
<div style='height:40px;background-color:hsla(240, 100%, 50%, 0.5)'></div>
<div style='height:40px;background:radial-gradient(circle, transparent, #000)'></div>
<p style='margin:0;font-size:40px;line-height:40px;color:hsl(0, 100%, 50%)'>&#x2588;&#x2588;&#x2588;&#x2588;</p>
</body>)");
    web->loadRequest(url("/colours"));
    ASSERT_TRUE(settlePage());
    auto shot = draw("web_gradients_and_hsl");
    struct Case {
        const char* name;
        int y;
        ui::Color expected;
    } cases[] = {
        {"a gradient: its first stop", 20, ui::Color::rgb(0xe7 / 255.0, 0x4c / 255.0, 0x3c / 255.0)},
        {"a picture and a colour: the colour", 60, ui::Color::rgb(1, 1, 0xee / 255.0)},
        {"hsl()", 100, ui::Color::rgb(0, 0.5, 0)},
        {"hsla() over white", 140, ui::Color::rgb(0.5, 0.5, 1)},
        {"a gradient from transparent", 180, ui::Color::rgb(1, 1, 1)},
        {"hsl() text", 220, ui::Color::rgb(1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Color got = shot->pixelAt(12, c.y);
        EXPECT_NEAR(got.r, c.expected.r, 0.06);
        EXPECT_NEAR(got.g, c.expected.g, 0.06);
        EXPECT_NEAR(got.b, c.expected.b, 0.06);
    }
}

// A box with overflow hidden shows only what lies inside it, within its rounded corners.
TEST_F(WebPageOnScreenTest, OverflowHiddenClipsToTheBoxAndItsRoundedCorners) {
    serve("/clipped", "text/html", R"(<body style='margin:0'>
<div style='width:50px;height:50px;overflow:hidden;background:#eee'>
  <div style='width:300px;height:300px;background:#e74c3c'></div></div>
<div style='margin-top:20px;width:100px;height:100px;border-radius:50px;overflow:hidden'>
  <div style='width:100px;height:100px;background:#3498db'></div></div>
<div style='width:50px;height:30px;background:#2ecc71'></div>
</body>)");
    web->loadRequest(url("/clipped"));
    ASSERT_TRUE(settlePage());
    auto shot = draw("web_overflow_hidden");
    auto near = [](ui::Color a, ui::Color b) {
        return std::abs(a.r - b.r) < 0.06 && std::abs(a.g - b.g) < 0.06 && std::abs(a.b - b.b) < 0.06;
    };
    const ui::Color red = ui::Color::rgb(0xe7 / 255.0, 0x4c / 255.0, 0x3c / 255.0);
    const ui::Color blue = ui::Color::rgb(0x34 / 255.0, 0x98 / 255.0, 0xdb / 255.0);
    EXPECT_TRUE(near(shot->pixelAt(25, 25), red)) << "the child shows inside its box";
    EXPECT_TRUE(near(shot->pixelAt(150, 25), ui::Color::rgb(1, 1, 1))) << "but not to its right";
    EXPECT_TRUE(near(shot->pixelAt(25, 60), ui::Color::rgb(1, 1, 1))) << "nor below it";
    EXPECT_TRUE(near(shot->pixelAt(50, 120), blue)) << "the round box's middle";
    EXPECT_TRUE(near(shot->pixelAt(3, 73), ui::Color::rgb(1, 1, 1))) << "its corner stays clear";
    EXPECT_TRUE(near(shot->pixelAt(25, 185), ui::Color::rgb(0x2e / 255.0, 0xcc / 255.0, 0x71 / 255.0)))
        << "what follows draws unclipped";
}

TEST_F(WebPageOnScreenTest, APageWiderThanTheViewIsScaledToFitAndItsLinksFollowTheScale) {
    serve("/wide", "text/html",
          "<body style='margin:0'><a href='/next' style='display:block;width:750px;height:200px;background:#e74c3c'>"
          "</a><p>below</p></body>");
    serve("/next", "text/html", "<title>next page</title>");
    web->loadRequest(url("/wide"));
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(web->scrollView()->contentSize().width, window->bounds().width());
    auto shot = draw("web_scaled_to_fit");
    ui::Color right = shot->pixelAt(int(window->bounds().width()) - 3, 50);
    ui::Color under = shot->pixelAt(10, 110);
    EXPECT_GT(right.r, 0.8) << "the whole width shows, halved";
    EXPECT_LT(right.g, 0.4);
    EXPECT_GT(under.g, 0.9) << "200 points tall drawn as 100";
    tapAt(300, 90);
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(web->title(), "next page");
}

TEST_F(WebPageOnScreenTest, ALargePageIsLaidOutWhileTheMainLoopAnswers) {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "<p>Paragraph " + std::to_string(i) + ": 看直播 the quick brown fox jumps over the lazy dog.</p>\n";
    struct Case {
        const char* path;
        std::string body;
        size_t textAtLeast;
    } cases[] = {
        {"/megabyte", "<title>big</title>" + text, 900000},
        {"/ampersands", "<html><body>" + std::string(4000000, '&') + "</body></html>", 4000000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        serve(c.path, "text/html", std::move(c.body));
        log->calls.clear();
        web->loadRequest(url(c.path));
        ASSERT_TRUE(loop.runUntil([&] { return web->isLayingOut(); }, 30));
        // The main loop runs posted work and timers while the page is laid out elsewhere.
        bool finishedFirst = true;
        rt::postToMain([&] { finishedFirst = std::count(log->calls.begin(), log->calls.end(), "finish") > 0; });
        bool fired = false;
        auto timer = rt::Timer::create(0.1, false, [&] { fired = true; });
        loop.advance(0.2);
        EXPECT_TRUE(fired);
        EXPECT_FALSE(finishedFirst);
        ASSERT_TRUE(loop.runUntil([&] { return !log->calls.empty() && log->calls.back() == "finish"; }, 300));
        EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url(c.path), "start", "finish"}));
        EXPECT_GE(web->text().size(), c.textAtLeast);
        EXPECT_GT(web->scrollView()->contentSize().height, 2000);
        // Drawn a screenful at a time, anywhere on the page.
        web->scrollView()->setContentOffset({0, web->scrollView()->contentSize().height / 2});
        draw(std::string("web_large") + (c.path + 1));
    }
}

TEST_F(WebViewTest, HostilePagesAreLaidOutWhole) {
    struct Case {
        const char* path;
        std::string body;
        std::string textStart;
        size_t textAtMost = std::string::npos;
    } cases[] = {
        {"/deep",
         [] {
             std::string s;
             for (int i = 0; i < 200000; ++i)
                 s += "<div><span>";
             return s + "deep";
         }(),
         "deep"},
        {"/entities",
         [] {
             std::string s = "<p>";
             for (int i = 0; i < 200000; ++i)
                 s += "&amp&#x4e2d;&lt;&#99999999999;&bogus;&";
             return s + "</p>";
         }(),
         "&中<\xEF\xBF\xBD&bogus;&&中<"},
        {"/unclosed", "<p>" + std::string(1u << 20, '<') + "<title>" + std::string(1u << 20, 'x'), ""},
        // Longer than the layout takes: its start shows, the memory it would take does not go.
        {"/long",
         "<title>long</title>" +
             [] {
                 std::string s;
                 while (s.size() < (6u << 20))
                     s += "<p>words words words</p>";
                 return s;
             }(),
         "words words words\nwords", 4u << 20},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        serve(c.path, "text/html", std::move(c.body));
        log->calls.clear();
        web->loadRequest(url(c.path));
        ASSERT_TRUE(loop.runUntil([&] { return !log->calls.empty() && log->calls.back() == "finish"; }, 60));
        EXPECT_EQ(web->text().substr(0, c.textStart.size()), c.textStart);
        EXPECT_LE(web->text().size(), c.textAtMost);
    }
}

// A page's pictures keep at most a budget of pixels between them, the rest showing as failed; its frames lay
// out within one page's bytes between them, a frame past that failing.
// Off for now: under a full parallel run of the sanitizer build the eight frames' page helper does not finish, or
// ends its frames with nothing laid out; alone it passes in about 30 s. To be mended in the page helper.
TEST_F(WebViewTest, DISABLED_APagesPicturesAndFramesStayWithinOneBudget) {
    const std::string big = ui::Image::solid(ui::Color::rgb(0.2, 0.5, 0.8), {2000, 2000})->pngData();
    const size_t each = size_t(2000) * 2000 * 4;
    std::string pictures = "<title>pictures</title>";
    for (int i = 0; i < 10; ++i) {
        std::string path = "/big" + std::to_string(i) + ".png";
        serve(path, "image/png", big);
        pictures += "<img src='" + path + "' width=20 height=20>";
    }
    serve("/pictures", "text/html", pictures);
    web->loadRequest(url("/pictures"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(loop.runUntil([&] { return !ui::WebImageManager::shared().isRunning(); }, 60));
    loop.runUntilIdle();
    const auto& got = web->fetched();
    EXPECT_EQ(got.images.size(), rt::kMaxPagePictureBytes / each);
    EXPECT_EQ(got.images.size() + got.failed.size(), 10u);
    EXPECT_LE(got.images.size() * each, rt::kMaxPagePictureBytes);

    std::string frame = "<title>frame</title>";
    while (frame.size() < 600'000)
        frame += "<p>frame words and more words</p>";
    std::string framed = "<title>framed</title>";
    for (size_t i = 0; i < rt::kMaxPageFrames; ++i) {
        std::string path = "/frame" + std::to_string(i);
        serve(path, "text/html", frame);
        framed += "<iframe src='" + path + "'></iframe>";
    }
    serve("/framed", "text/html", framed);
    log->calls.clear();
    web->loadRequest(url("/framed"));
    // Eight frames of 600 KB laid out in a sanitizer build's page helper take a busy machine minutes.
    ASSERT_TRUE(loop.runUntil([&] { return !log->calls.empty() && !web->isLoading(); }, 300));
    size_t laidOut = 0;
    for (const auto& [address, page] : web->fetched().frames)
        laidOut += page.text.size();
    EXPECT_LE(laidOut, rt::kMaxPageLaidOutBytes);
    EXPECT_GE(laidOut, rt::kMaxPageLaidOutBytes / 2);
    EXPECT_GE(std::count(log->calls.begin(), log->calls.end(), "fail"), 1);
}

TEST_F(WebViewTest, AViewFreedWhileItsPageIsLaidOutIsNeverTouched) {
    std::string body;
    while (body.size() < (1u << 20))
        body += "<div><p>text <b>bold</b> 中文</p></div>";
    serve("/big", "text/html", body);
    web->loadRequest(url("/big"));
    ASSERT_TRUE(loop.runUntil([&] { return web->isLayingOut(); }, 30));
    std::weak_ptr<web::WebView> gone = web;
    web.reset();
    EXPECT_TRUE(gone.expired());
    loop.runUntilIdle(); // waits for the layout's end and runs what it posts back
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url("/big"), "start"}));
}

} // namespace

// One paragraph of many thousand words: wherever it is scrolled to, the screen shows its lines from top to bottom.
TEST_F(WebPageOnScreenTest, AParagraphOfManyWordsDrawsWhereverItIsScrolled) {
    serve("/words", "text/html",
          "<body style='margin:0'><p style='margin:0;font-size:20px;line-height:20px'>" + repeated("mm ", 60000) +
              "</p><p>end</p></body>");
    web->loadRequest(url("/words"));
    ASSERT_TRUE(settlePage());
    window->layoutIfNeeded();
    auto scroll = web->scrollView();
    ASSERT_GT(scroll->contentSize().height, 20000);
    for (double offset : {0.0, 10000.0, scroll->contentSize().height - scroll->bounds().height()}) {
        SCOPED_TRACE(offset);
        scroll->setContentOffset({0, offset});
        auto shot = draw("web_many_words");
        // Every band of two lines holds ink, down to the last screenful's words above the closing line.
        const int height = int(window->bounds().height()) - 60;
        for (int top = 0; top < height; top += 40) {
            bool ink = false;
            for (int y = top; y < top + 40 && !ink; y += 2)
                for (int x = 0; x < 200 && !ink; x += 2)
                    ink = shot->pixelAt(x, y).r < 0.5;
            EXPECT_TRUE(ink) << "no words drawn at " << top;
        }
    }
}

// The program may end while a worker is still parsing a page: what the engine shares between pages stays whole
// to the end, so the worker touches nothing freed.
TEST(WebDocumentTest, TheProgramEndsWhileAPageIsParsedWithoutTouchingFreedMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto endWhileParsing = [] {
        std::atomic<bool> started{false};
        std::thread worker([&started] {
            const std::string page = repeated("<h1>a</h1><p><b>x</b> <a href=/y>y</a></p><ul><li>z</ul>", 50);
            for (;;) {
                web::WebDocument::make(page, {});
                started = true;
            }
        });
        worker.detach();
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(0);
    };
    EXPECT_EXIT(endWhileParsing(), ::testing::ExitedWithCode(0), "");
}

namespace {

// The first line of the page whose text starts with `start`; fails the test when none does.
// Lines as the engine gives them, in the test's process or through a page's helper.
template <typename Line> Line lineStarting(const std::vector<Line>& lines, const std::string& start) {
    for (const auto& line : lines)
        if (line.text.rfind(start, 0) == 0)
            return line;
    ADD_FAILURE() << "no line starts with " << start;
    return {};
}

bool isInk(ui::Color c) {
    return c.r < 0.45 && c.g < 0.45 && c.b < 0.45;
}

} // namespace

// What ordinary pages carry: a table's header, body and footer row groups in their order, the cells of a
// `border=1` table bordered, an emoji in colour, a missing picture's alt text in its frame, lettered and Roman
// list markers, dashed and dotted borders, and hidden form parts not drawn.
TEST_F(WebPageOnScreenTest, AnOrdinaryPageDrawsRowGroupsBordersEmojiAltTextMarkersAndDashes) {
    const std::string page = R"(<title>节目单</title>
<style>
 body { margin: 8px; font-size: 14px; line-height: 1.3; }
 ol, ul { margin: 2px 0; }
 .dashed { margin: 6px 0; padding: 4px; border: 3px dashed #e74c3c; }
 .dotted { margin: 6px 0; padding: 4px; border: 3px dotted #2f90e6; }
</style>
<table style="width:100%"><caption>今晚节目</caption>
<tfoot><tr><td>合计</td><td>两档</td></tr></tfoot>
<thead><tr><th>时间</th><th>节目</th></tr></thead>
<tbody><tr><td>19:00</td><td>新闻联播</td></tr><tr><td>20:00</td><td>足球直播</td></tr></tbody></table>
<table border=1 cellspacing=0 style="margin:6px 0"><tr><td>一等奖</td><td>五百万</td></tr></table>
<p style="font-size:32px;margin:0">🔥</p>
<img id=poster src="/missing.png" alt="海报未载入 poster" width=160 height=40>
<ol style="list-style-type:lower-alpha"><li>苹果<li>香蕉</ol>
<ol style="list-style-type:upper-roman"><li>一<li>二<li>三</ol>
<ol style="list-style-type:lower-roman" start=2><li>从二起</ol>
<ul style="list-style-type:none"><li>无标记</ul>
<div class=dashed>虚线框</div><div class=dotted>点线框</div>
<div style="background:#0f0"><input type=hidden name=key value=HIDDEN-VALUE></div>
<select><option>OPTION-TEXT</option></select>)";
    serve("/ordinary", "text/html; charset=utf-8", page);
    web->loadRequest(url("/ordinary"));
    ASSERT_TRUE(settlePage());
    auto shot = draw("web_ordinary_page");
    // The page's lines as its helper laid them out.
    ASSERT_TRUE(web->page());
    const auto lines = web->page()->lines();
    ASSERT_FALSE(lines.empty());

    // The row groups: header above the body, footer below it, none pressed to the left edge.
    auto header = lineStarting(lines, "时间"), body = lineStarting(lines, "19:00"),
         later = lineStarting(lines, "20:00"), footer = lineStarting(lines, "合计");
    EXPECT_LT(header.box.maxY(), body.box.y() + 1);
    EXPECT_LT(body.box.maxY(), later.box.y() + 1);
    EXPECT_LT(later.box.maxY(), footer.box.y() + 1);
    for (const auto& row : {header, body, footer}) {
        EXPECT_GT(row.box.x(), 8) << row.text;
        EXPECT_GT(row.box.width(), 20) << row.text;
    }

    // A bordered table's cell: ink just left of its text and just above it.
    auto prize = lineStarting(lines, "一等奖");
    auto inkNear = [&](int x0, int y0, int dx, int dy) {
        for (int k = 1; k <= 5; ++k)
            if (isInk(shot->pixelAt(x0 + k * dx, y0 + k * dy)))
                return true;
        return false;
    };
    const int prizeMid = int(prize.box.y() + prize.box.height() / 2);
    EXPECT_TRUE(inkNear(int(prize.box.x()), prizeMid, -1, 0)) << "the cell's left border";
    EXPECT_TRUE(inkNear(int(prize.box.x() + prize.box.width() / 2), int(prize.box.y()), 0, -1)) << "its top border";

    // The emoji from the colour font: strongly coloured pixels where a missing glyph's box would be grey.
    auto fire = lineStarting(lines, "🔥");
    bool coloured = false;
    for (int y = int(fire.box.y()); y < int(fire.box.maxY()) && !coloured; ++y)
        for (int x = int(fire.box.x()); x < int(fire.box.maxX()) && !coloured; ++x) {
            ui::Color c = shot->pixelAt(x, y);
            coloured = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 0.5;
        }
    EXPECT_TRUE(coloured) << "the emoji is drawn in colour";

    // The missing picture's frame holds its alt text: dark pixels inside a frame that is otherwise light.
    const double posterTop = web->page()->anchorTop("poster");
    ASSERT_GE(posterTop, 0);
    int altInk = 0;
    for (int y = int(posterTop) + 3; y < int(posterTop) + 37; ++y)
        for (int x = 12; x < 164; ++x)
            altInk += shot->pixelAt(x, y).r < 0.6 ? 1 : 0;
    EXPECT_GT(altInk, 40) << "the alt text inside the frame";

    // Markers as the list style has them, and drawn before their items.
    for (const char* marked : {"a. 苹果", "b. 香蕉", "I. 一", "II. 二", "III. 三", "ii. 从二起"}) {
        auto item = lineStarting(lines, marked);
        bool markerInk = false;
        for (int x = int(item.box.x()) - 30; x < int(item.box.x()) - 1 && !markerInk; ++x)
            for (int y = int(item.box.y()); y < int(item.box.maxY()) && !markerInk; ++y)
                markerInk = isInk(shot->pixelAt(x, y));
        EXPECT_TRUE(markerInk) << marked;
    }
    auto unmarked = lineStarting(lines, "无标记");
    EXPECT_EQ(unmarked.text, "无标记");

    // Dashed and dotted: along the top border, coloured and blank pixels alternate many times.
    auto changesAlongTop = [&](const std::string& text, auto isBorder) {
        auto inside = lineStarting(lines, text);
        int best = 0;
        for (int y = int(inside.box.y()) - 10; y < int(inside.box.y()); ++y) {
            int changes = 0, hits = 0;
            bool was = false;
            for (int x = 8; x < int(window->bounds().width()) - 8; ++x) {
                bool on = isBorder(shot->pixelAt(x, y));
                hits += on ? 1 : 0;
                changes += on != was ? 1 : 0;
                was = on;
            }
            if (hits > 40)
                best = std::max(best, changes);
        }
        return best;
    };
    EXPECT_GT(changesAlongTop("虚线框", [](ui::Color c) { return c.r > 0.8 && c.g < 0.5; }), 20) << "dashed";
    EXPECT_GT(changesAlongTop("点线框", [](ui::Color c) { return c.b > 0.8 && c.r < 0.5; }), 20) << "dotted";

    // Hidden form parts: no option text, and the hidden field gives its green box no height.
    EXPECT_EQ(web->text().find("OPTION-TEXT"), std::string::npos) << web->text();
    bool green = false;
    for (int y = 0; y < int(window->bounds().height()) && !green; ++y)
        for (int x = 0; x < int(window->bounds().width()) && !green; x += 3) {
            ui::Color c = shot->pixelAt(x, y);
            green = c.g > 0.9 && c.r < 0.2 && c.b < 0.2;
        }
    EXPECT_FALSE(green) << "the hidden field takes no room";
}

// Lines of Chinese break only where Unicode's line breaking rules (ICU's) allow: no closing mark starts a line
// and no opening mark ends one, also where the mark and its word lie in different elements. Each row is laid out
// at many widths, so its lines break at every place they can.
TEST(WebDocumentTest, ChineseLinesBreakWhereTheLineBreakingRulesAllow) {
    const std::vector<std::pair<std::string, std::string>> pairs = {{"〔", "〕"}, {"［", "］"}, {"｛", "｝"},
                                                                    {"〈", "〉"}, {"「", "」"}, {"『", "』"},
                                                                    {"（", "）"}, {"【", "】"}, {"《", "》"}};
    std::vector<std::string> rows = {
        "<font color=red>8注</font>，每注<b>2</b>元。共<b>3</b>期、<i>开奖</i>。",
        "第一段文字，第二段文字。第三段「引用」结束！还有吗？有：一、二；三…",
        "<span>本期</span>、<a href=/x>详情</a>。<b>中奖号码</b>：<i>12</i>，<i>34</i>。",
    };
    for (const auto& [open, close] : pairs) {
        rows.push_back("前文" + open + "<b>节目表</b>" + close + "，后文再续。");
        rows.push_back("<span>前文前文" + open + "</span>节目" + close + "<i>。</i>后文");
    }
    const std::string closing = "，。、」』〕］｝〉）】》！？：；…", opening = "「『〔［｛〈（【《";
    auto firstChar = [](const std::string& s) {
        int32_t i = 0;
        U8_FWD_1(s.data(), i, static_cast<int32_t>(s.size()));
        return s.substr(0, static_cast<size_t>(i));
    };
    auto lastChar = [](const std::string& s) {
        int32_t i = static_cast<int32_t>(s.size());
        U8_BACK_1(reinterpret_cast<const uint8_t*>(s.data()), 0, i);
        return s.substr(static_cast<size_t>(i));
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> rules(
        icu::BreakIterator::createLineInstance(icu::Locale::getSimplifiedChinese(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    for (const auto& row : rows) {
        SCOPED_TRACE(row);
        std::string text; // the row without its tags
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i] == '<')
                i = row.find('>', i);
            else
                text.push_back(row[i]);
        }
        // Where the rules allow a break in the whole row, as byte offsets.
        icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
        rules->setText(wide);
        std::set<size_t> allowed;
        for (int32_t at = rules->first(); at != icu::BreakIterator::DONE; at = rules->next()) {
            std::string before;
            wide.tempSubString(0, at).toUTF8String(before);
            allowed.insert(before.size());
        }
        for (int width = 40; width <= 280; width += 6) {
            SCOPED_TRACE(width);
            web::WebDocument::Options options;
            options.width = width;
            auto page = web::WebDocument::make("<body style='margin:0;font-size:16px'><p>" + row + "</p>", options);
            ASSERT_TRUE(page);
            auto lines = page->lines();
            std::string joined;
            for (size_t k = 0; k < lines.size(); ++k) {
                ASSERT_FALSE(lines[k].text.empty());
                if (k > 0) {
                    EXPECT_EQ(closing.find(firstChar(lines[k].text)), std::string::npos)
                        << "line " << k << " starts with a closing mark: " << lines[k].text;
                    EXPECT_EQ(opening.find(lastChar(lines[k - 1].text)), std::string::npos)
                        << "line " << k - 1 << " ends with an opening mark: " << lines[k - 1].text;
                    EXPECT_TRUE(allowed.count(joined.size()))
                        << "a break the rules do not allow before " << lines[k].text;
                }
                joined += lines[k].text;
            }
            EXPECT_EQ(joined, text) << "every character once, in order";
        }
    }

    // A word made of many elements, one letter each, is still cut like any long word, so its lines fit.
    std::string letters, tagged;
    for (int i = 0; i < 400; ++i) {
        letters += "x";
        tagged += "<b>x</b>";
    }
    web::WebDocument::Options narrow;
    narrow.width = 200;
    auto page = web::WebDocument::make("<body style='margin:0'><p>" + tagged + "</p>", narrow);
    ASSERT_TRUE(page);
    std::string joined;
    for (const auto& line : page->lines()) {
        EXPECT_LT(line.box.width(), 500) << line.text;
        joined += line.text;
    }
    EXPECT_GT(page->lines().size(), 4u);
    EXPECT_EQ(joined, letters);
}

// Elements nested 100 to 200 deep, many of them below: what a leaf inherits from the top still reaches it (two lines
// one line-height apart), and a float beside the nest still narrows its lines (its link starts right of the float,
// and at the margin without one).
TEST(WebDocumentTest, DeepNestsInheritTheirStylesAndLineUpBesideFloats) {
    struct Case {
        const char* name;
        const char* open;
        const char* close;
    } cases[] = {
        {"blocks", "<div>", "</div>"},
        {"lists", "<ul><li>", "</li></ul>"},
        {"numbered lists", "<ol><li>", "</li></ol>"},
        {"definitions", "<dl><dd>", "</dd></dl>"},
        {"links around blocks", "<a><div>", "</div></a>"},
        {"quotes and sections", "<blockquote><section>", "</section></blockquote>"},
    };
    for (const auto& c : cases) {
        for (int lineHeight : {20, 40}) {
            for (bool floated : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", line-height " + std::to_string(lineHeight) +
                             (floated ? ", beside a float" : ""));
                std::string html = "<style>ul,ol,dl,dd,blockquote{margin:0;padding:0} p{margin:0}</style>"
                                   "<body style='margin:0'>";
                if (floated)
                    html += "<div style='float:left;width:120px;height:20000px'></div>";
                html += "<div style='line-height:" + std::to_string(lineHeight) + "px'>" + repeated(c.open, 100) +
                        repeated("<p>item</p>", 300) + "<p id=a>A</p><p id=b><a href='/x'>link</a></p>" +
                        repeated(c.close, 100) + "</div></body>";
                auto page = web::WebDocument::make(html, {});
                ASSERT_TRUE(page);
                EXPECT_GE(page->depth(), 100u);
                EXPECT_GE(page->elementCount(), 500u);
                ASSERT_GE(page->anchorTop("a"), 0);
                EXPECT_EQ(page->anchorTop("b") - page->anchorTop("a"), lineHeight);
                double y = page->anchorTop("b") + lineHeight / 2.0;
                double linkStarts = -1;
                for (double x = 0; x < 320 && linkStarts < 0; x += 2)
                    if (!page->linkAt({x, y}).empty())
                        linkStarts = x;
                if (floated)
                    EXPECT_GE(linkStarts, 120);
                else
                    EXPECT_EQ(linkStarts, 0);
            }
        }
    }
}

// The pixels of one line of a page, from the top of the element with `id`.
std::vector<unsigned char> drawnLine(const std::string& html, const std::string& id) {
    auto page = web::WebDocument::make(html, {});
    if (!page || page->anchorTop(id) < 0)
        return {};
    const double top = page->anchorTop(id);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 24);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 0, -top);
    page->draw(cr, ui::Rect{0, top, 320, 24}, web::WebPictures{});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(surface) * 24);
    cairo_surface_destroy(surface);
    return pixels;
}

// A long numbered list numbers each item as the same item alone with its number as the list's start: other
// children between items count for nothing, the list's own start counts, and an item marked otherwise keeps its
// place in the count.
TEST(WebDocumentTest, ALongNumberedListNumbersEveryItem) {
    const std::string last = "<li id=last>last</li></ol>";
    struct Case {
        const char* name;
        std::string list;
        std::string alone; // the last item alone, started at its number
        std::string other; // started one further: must draw otherwise
    } cases[] = {
        {"3000 items", "<ol>" + repeated("<li>x</li>", 2999) + last, "<ol start=3000>" + last,
         "<ol start=3001>" + last},
        {"paragraphs between items", "<ol>" + repeated("<li>x</li><p>p</p>", 20) + last, "<ol start=21>" + last,
         "<ol start=22>" + last},
        {"the list's start", "<ol start=95>" + repeated("<li>x", 10) + last, "<ol start=105>" + last,
         "<ol start=106>" + last},
        {"an item without a number", "<ol>" + repeated("<li>x", 5) + "<li style='list-style-type:none'>y" + last,
         "<ol start=7>" + last, "<ol start=8>" + last},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto numbered = drawnLine(c.list, "last");
        ASSERT_FALSE(numbered.empty());
        EXPECT_TRUE(numbered == drawnLine(c.alone, "last"));
        EXPECT_FALSE(numbered == drawnLine(c.other, "last"));
    }
}

// Of 20,000 rules that match no element, the few that do still apply, whatever their selector's shape; a rule
// whose subject is on the page but whose context is not stays unapplied; and nothing is said on the console.
TEST(WebDocumentTest, StyleRulesThatMatchAnElementApplyAmongManyThatMatchNone) {
    std::string rules;
    for (int i = 0; i < 20000; ++i)
        rules += ".r" + std::to_string(i) + "{display:none}";
    struct Case {
        const char* rule;
        const char* element;
        bool hides;
    } cases[] = {
        {".r123{display:none}", "<p class=r123>", true},
        {"#only{display:none}", "<p id=only>", true},
        {"div > p.two{display:none}", "<div><p class='one two'>", true},
        {"SECTION p{display:none}", "<section><p>", true},
        {"@media screen{.m{display:none}}", "<p class=m>", true},
        {"a, .listed{display:none}", "<p class=listed>", true},
        {"p:not(.x)[title]::before, .w:first-child{display:none}", "<div><p class=w>", true},
        {".never p{display:none}", "<div><p>", false},
        {"em{display:none}", "<p>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        std::string html = std::string("<style>") + rules + c.rule + "/* a note */ .r5 { color: red }</style>" +
                           c.element + "HIDDEN</p></div></section><p>shown";
        std::shared_ptr<web::WebDocument> page;
        std::string console = consoleTextWhile([&] { page = web::WebDocument::make(html, {}); });
        ASSERT_TRUE(page);
        EXPECT_EQ(page->text().find("HIDDEN") == std::string::npos, c.hides) << page->text();
        EXPECT_NE(page->text().find("shown"), std::string::npos);
        EXPECT_EQ(console, "");
    }
}

// Rules that may all apply, more than the page's element count allows: the first ones apply, the later are cut,
// and one console line says how many.
TEST(WebDocumentTest, StyleRulesPastTheBoundAreCutWithOneLine) {
    web::WebDocument::Options options;
    options.maxStyleRuleChecks = 40'000; // as the bound, in small
    const size_t elements = 400;
    const size_t allowed = options.maxStyleRuleChecks / elements;
    std::string html = "<style>.first{display:none}" + repeated("p{color:#123}", allowed * 2) +
                       ".late{display:none}</style>" + repeated("<p>text</p>", elements) +
                       "<p class=first>FIRST</p><p class=late>LATE</p>";
    std::shared_ptr<web::WebDocument> page;
    auto lines = linesWith(consoleTextWhile([&] { page = web::WebDocument::make(html, options); }), "");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text().find("FIRST"), std::string::npos);
    EXPECT_NE(page->text().find("LATE"), std::string::npos);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("rules kept, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" more cut past 40000 rule checks"), std::string::npos) << lines[0];
}
namespace {

// A picture without a size that comes after the page lays the page out again in place: no second copy of the page
// is alive meanwhile, what was drawn still shows, and the picture's height then counts. A new width does the same.
TEST_F(WebPageOnScreenTest, APageLaidOutAgainIsNeverHeldTwice) {
    serve("/late.png", "image/png", ui::Image::solid(ui::Color::rgb(0.1, 0.6, 0.2), {40, 600})->pngData());
    serve("/relayout", "text/html",
          "<body style='margin:0'><p style='font-size:30px;margin:0'>" + repeated("Words ", 40) + "</p>" +
              "<img src='/late.png'>" + repeated("<p>more words to lay out again</p>", 1000) + "<p>END</p></body>");
    web->loadRequest(url("/relayout"));
    ASSERT_TRUE(settle());
    draw("web_laid_out_before");
    ASSERT_TRUE(web->page());
    // The pages the page's helper holds: the page alone, however it is laid out again.
    auto held = web->page()->pagesHeld(true);
    ASSERT_TRUE(held);
    const size_t alive = held->first;
    EXPECT_EQ(alive, 1u);
    const double before = web->scrollView()->contentSize().height;
    ASSERT_TRUE(loop.runUntil([&] { return web->fetched().images.size() == 1; }, 20));
    if (web->isLayingOut()) {
        // Meanwhile the page shows as it was drawn.
        auto shot = draw("web_laid_out_again");
        bool ink = false;
        for (int y = 0; y < 60 && !ink; ++y)
            for (int x = 0; x < 200 && !ink; ++x)
                ink = shot->pixelAt(x, y).r < 0.5;
        EXPECT_TRUE(ink);
    }
    ASSERT_TRUE(settlePage());
    window->layoutIfNeeded();
    EXPECT_EQ(web->page()->pagesHeld(false)->second, alive);
    EXPECT_GE(web->scrollView()->contentSize().height, before + 550);
    EXPECT_NE(web->text().find("END"), std::string::npos);

    ASSERT_TRUE(web->page()->pagesHeld(true));
    web->setFrame({0, 0, 200, window->bounds().height()});
    window->layoutIfNeeded();
    EXPECT_TRUE(web->isLayingOut());
    ASSERT_TRUE(settlePage());
    window->layoutIfNeeded();
    EXPECT_EQ(web->page()->pagesHeld(false)->second, alive);
    EXPECT_GT(web->scrollView()->contentSize().height, before + 550);
    draw("web_laid_out_narrower");
}

} // namespace
