/*
 * Drives the about page through a fixture that pushes it onto a navigation stack and advances a
 * simulated clock, checking its layout, paragraph styling, scrolling and the three buttons at its
 * foot. SetUp starts a loopback HTTP server that serves one small HTML page, then installs link
 * names whose microblog page points at that server, so the microblog button loads a real page
 * without leaving the machine. useScreen reconfigures the screen and swaps in a new key window,
 * and it has to run before open so the pushed page is laid out on the chosen screen. TearDown
 * releases the page before the base fixture, then clears the installed links, stops the server and
 * resets the screen.
 */
#include "PersonalCentreFixture.h"

#include "core/model/BannerModel.h"
#include "core/ui/WebViewController.h"
#include "mine/AboutLinks.h"
#include "mine/AboutViewController.h"
#include "platform/net/HttpServer.h"
#include "platform/svc/ClientApps.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class AboutTest : public PersonalCentreTest {
protected:
    void SetUp() override {
        PersonalCentreTest::SetUp();
        // The official microblog page, served on loopback.
        web.setHandler([](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> out) {
            out->respond(200, {{"Content-Type", "text/html; charset=utf-8"}},
                         "<html><head><title>OmbraTV</title></head><body><p>官方微博</p></body></html>");
        });
        // ASSERT in SetUp stops the test here if the server cannot start, and the port is read
        // only after a successful start because the link below embeds it.
        ASSERT_TRUE(web.start());
        links.weiboName = "OmbraTV官方";
        links.weiboPage = "http://127.0.0.1:" + std::to_string(web.port()) + "/u/ombratv";
        links.weixinName = "OmbraTV电视";
        // Installed before any test opens the page, so the button titles and the microblog target
        // read these names.
        AboutLinks::install(links);
    }
    void TearDown() override {
        // The test's reference to the page is dropped before the base fixture tears down the
        // window and stack.
        page.reset();
        PersonalCentreTest::TearDown();
        AboutLinks::reset();
        web.stop();
        // The screen is reset last so a size chosen with useScreen does not carry over into the
        // next test.
        ui::Screen::reset();
    }

    // A phone of another size: the screen and a key window to match.
    void useScreen(ui::Size size, double scale) {
        // The old window's root is cleared before the window is replaced; the new one is made key
        // and visible so rendering and touches act on it.
        window->setRootViewController(nullptr);
        ui::Screen::configure(size, scale);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }

    void open() {
        page = push(std::make_shared<AboutViewController>());
        // Advancing the clock by one transition duration finishes the push animation, so frames
        // are final when measured.
        pass(ui::ViewController::kTransitionDuration);
    }
    // Each edge is compared within 0.01 points, which absorbs rounding from scaled layout that
    // exact equality would trip on.
    static bool near(const ui::Rect& r, const ui::Rect& expected) {
        return std::abs(r.x() - expected.x()) < 0.01 && std::abs(r.y() - expected.y()) < 0.01 &&
               std::abs(r.width() - expected.width()) < 0.01 && std::abs(r.height() - expected.height()) < 0.01;
    }

    std::shared_ptr<AboutViewController> page;
    net::HttpServer web;
    AboutLinks links;
};

TEST_F(AboutTest, OnA320PointScreenTheLogoAndButtonsTakeTheirSizes) {
    useScreen({320, 568}, 2);
    open();
    auto root = page->view();
    // H is the root view's height, the reference for the bottom-anchored buttons.
    const double H = root->bounds().height();
    // The 90-point logo is centred on the 320-point screen, (320 - 90) / 2 = 115, and the name
    // label sits 11 below it at 32 + 90 + 11 = 133.
    EXPECT_TRUE(near(page->logoView()->frame(), {115, 32, 90, 90})) << page->logoView()->frame().y();
    EXPECT_EQ(page->logoView()->image()->name(), "logo");
    EXPECT_TRUE(near(page->nameLabel()->frame(), {0, 32 + 90 + 11, 320, 20}));
    EXPECT_EQ(page->nameLabel()->text(), "OmbraTV");

    // From the bottom up, 15 points apart: review, microblog, messaging.
    EXPECT_TRUE(near(page->commentButton()->frame(), {53, H - 15 - 34, 214, 34}));
    // Each button is 34 tall with 15 between, so the middle one's top is H - 98 and the top one's
    // H - 147; 214 wide and centred gives x = (320 - 214) / 2 = 53.
    EXPECT_TRUE(near(page->weiboButton()->frame(), {53, H - 15 - 34 - 15 - 34, 214, 34}));
    EXPECT_TRUE(near(page->weixinButton()->frame(), {53, H - 3 * (15 + 34), 214, 34}));
    EXPECT_EQ(page->commentButton()->currentTitle(), "鼓励一下我们");
    EXPECT_EQ(page->weiboButton()->currentTitle(), "官方微博：@OmbraTV官方");
    EXPECT_EQ(page->weixinButton()->currentTitle(), "官方微信：@OmbraTV电视");
    EXPECT_EQ(page->commentButton()->borderColor(), ui::Color::fromHex("#3090e6"));
    EXPECT_NEAR(page->commentButton()->titleLabel()->font().size, 14.5, 0.001);

    // The paragraph fills the room between the logo and the buttons, 16 in from each side.
    auto text = page->textView()->frame();
    // The text view starts 50 below the logo at y = 172 and ends 20 above the top button, so its
    // height is that button's y minus 192.
    EXPECT_TRUE(near(text, {16, 32 + 90 + 50, 320 - 32, page->weixinButton()->frame().y() - 20 - (32 + 90 + 50)}));
    // rfind with position 0 can only match at the start, so this checks the paragraph opens with
    // exactly this indented prefix.
    EXPECT_EQ(page->textView()->text().rfind("       我们是一个年轻而富有激情的团体", 0), 0u) << "seven spaces lead";
    EXPECT_FALSE(page->textView()->isEditable());
    EXPECT_NEAR(page->textView()->font().size, 12.5, 0.001);
    renderToFile(*window, "about_320");
}

TEST_F(AboutTest, LineSpacingFollowsTheScreensPixelWidth) {
    struct Case {
        ui::Size points;
        double scale;
        double spacing;
    };
    // Both 320-point cases give 5 and both wider ones give 12; in pixels that is 640 and 320
    // against 750 and 1242.
    for (Case c : {Case{{320, 568}, 2, 5}, Case{{375, 667}, 2, 12}, Case{{320, 480}, 1, 5}, Case{{414, 736}, 3, 12}}) {
        // Only the screen is configured, with no window, because aboutLineSpacing is a static call
        // expected to follow the configured screen alone.
        ui::Screen::configure(c.points, c.scale);
        EXPECT_DOUBLE_EQ(AboutViewController::aboutLineSpacing(), c.spacing) << c.points.width << "@" << c.scale;
    }
}

TEST_F(AboutTest, TheParagraphIsDrawnWithItsLineSpacingOverItsWholeLength) {
    for (auto [points, scale] : {std::pair{ui::Size{320, 568}, 2.0}, std::pair{ui::Size{375, 667}, 2.0}}) {
        SCOPED_TRACE(points.width);
        useScreen(points, scale);
        open();
        const double spacing = AboutViewController::aboutLineSpacing();
        const auto& styled = page->textView()->attributedText();
        ASSERT_TRUE(styled);
        EXPECT_EQ(styled->string(), page->textView()->text());
        // Every run must carry the spacing, and the first run must start at 0 while the last ends
        // at the string's size.
        for (const auto& run : styled->runs())
            EXPECT_EQ(run.attributes.lineSpacing, std::optional<double>(spacing)) << "run at " << run.start;
        ASSERT_FALSE(styled->runs().empty());
        EXPECT_EQ(styled->runs().front().start, 0u);
        EXPECT_EQ(styled->runs().back().start + styled->runs().back().length, styled->string().size());

        // The same paragraph without spacing is shorter by the spacing between each pair of its lines.
        ui::TextView plain(page->textView()->frame());
        plain.setFont(page->textView()->font());
        plain.setText(page->textView()->text());
        const double width = page->textView()->bounds().width();
        // Comparing heights at the same width shows the spacing reaches layout and not just the
        // attributes; more than two spacings of extra height means at least three lines were
        // spaced.
        EXPECT_GT(page->textView()->contentHeightForWidth(width), plain.contentHeightForWidth(width) + 2 * spacing);
        renderToFile(*window, "about_spaced_" + std::to_string(int(points.width)));
    }
}

// The paragraph is taller than its view on a phone's screen: a finger brings its closing words into view.
TEST_F(AboutTest, TheParagraphScrollsToItsClosingWords) {
    // No useScreen here, so the fixture's default screen is used.
    open();
    auto text = page->textView();
    ASSERT_GT(text->contentSize().height, text->height());
    ui::Rect end = text->caretRect(); // after the closing words
    EXPECT_GT(end.maxY(), text->bounds().maxY()) << "cut off at first";
    auto picture = [&] { return ui::renderImage(*window, 1); };
    auto before = picture();
    // The drag starts 10 points above the text view's bottom, in window coordinates, so it lands
    // inside the text view and not on the buttons below it.
    ui::Point from = text->convertPointToWindow({text->width() / 2, text->height() - 10});
    // Four 100-point drags, each followed by a second of simulated time, are expected to reach the
    // end, where the offset must equal its maximum.
    for (int i = 0; i < 4; ++i) {
        touch().pan(from, {from.x, from.y - 100});
        pass(1);
    }
    EXPECT_DOUBLE_EQ(text->contentOffset().y, text->maxContentOffset().y);
    EXPECT_LE(end.maxY(), text->bounds().maxY());
    EXPECT_GE(end.minY(), text->bounds().minY());
    EXPECT_EQ(top(), page) << "the drag scrolls the text, not the navigation stack";
    auto after = picture();
    // Differing pixels between the two renderings are counted; more than 100 means the scroll
    // changed what is drawn, not only the offset.
    int changed = 0;
    for (int y = 0; y < after->pixelHeight(); ++y)
        for (int x = 0; x < after->pixelWidth(); ++x)
            changed += !(after->pixelAt(x, y) == before->pixelAt(x, y));
    EXPECT_GT(changed, 100) << "the paragraph is drawn where it was scrolled to";
    renderToFile(*window, "about_scrolled_to_end");
}

// The first tap is made before the fixture marks WeChat installed, so it must only raise a notice.
TEST_F(AboutTest, WithoutWeChatTheMessagingButtonOnlyTellsTheUser) {
    open();
    touch().tap(page->weixinButton());
    settle();
    EXPECT_EQ(noticeOn(*window), std::optional<std::string>("您还未安装微信"));
    EXPECT_EQ(top(), page);
    // The tap may neither send a messaging request nor open any URL.
    EXPECT_TRUE(svc::WXApi::sentRequests().empty());
    EXPECT_TRUE(svc::Application::shared().openedURLs().empty());

    // After marking the client installed, a second of simulated time passes before the next tap.
    svc::ClientApps::setInstalled(svc::ClientApp::WeChat, true);
    pass(1);
    touch().tap(page->weixinButton());
    settle();
    ASSERT_EQ(svc::WXApi::sentRequests().size(), 1u);
    EXPECT_NE(svc::WXApi::sentRequests()[0].find(links.weixinAccount), std::string::npos);
    // The single request must carry the account from the installed links and the type marker.
    EXPECT_NE(svc::WXApi::sentRequests()[0].find("type=0"), std::string::npos) << "an ordinary official account";
}

TEST_F(AboutTest, TheMicroblogButtonOpensItsWebPageAndBackReturns) {
    open();
    renderToFile(*window, "about");
    touch().tap(page->weiboButton());
    pass(ui::ViewController::kTransitionDuration);
    // The tap pushes a web page controller whose banner carries the link and title from the
    // installed links.
    auto webPage = std::dynamic_pointer_cast<WebViewController>(top());
    ASSERT_NE(webPage, nullptr);
    ASSERT_NE(webPage->banner, nullptr);
    EXPECT_EQ(webPage->banner->slide_link, links.weiboPage);
    EXPECT_EQ(webPage->banner->slide_title, "OmbraTV官方");
    auto title = std::dynamic_pointer_cast<ui::Label>(webPage->navigationItem().titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "OmbraTV官方");

    auto back = webPage->navigationItem().leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    // Waits up to five units of loop time for the loopback page to finish loading.
    ASSERT_TRUE(loop.runUntil([&] { return !webPage->webView()->isLoading(); }, 5));
    settle();
    // The web view's text is the body paragraph of the HTML served in SetUp.
    EXPECT_EQ(webPage->webView()->text(), "官方微博") << "the page loaded";
    ASSERT_NE(back->customView, nullptr);
    // Tapping the custom view of the left bar item must pop back to the about page.
    touch().tap(back->customView);
    pass(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(top(), page);
}

TEST_F(AboutTest, TheReviewButtonOpensTheStoresReviewPage) {
    open();
    // The review button opens a URL through the application instead of pushing a page, so the top
    // of the stack stays the about page.
    touch().tap(page->commentButton());
    settle();
    const auto& opened = svc::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], links.reviewPageURL());
    // Pinning the exact address as well means a change to reviewPageURL alone would also fail
    // here.
    EXPECT_EQ(opened[0], "https://itunes.apple.com/app/id1034567890?action=write-review");
    EXPECT_EQ(top(), page);
}

} // namespace
