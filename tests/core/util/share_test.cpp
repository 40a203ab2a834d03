/*
 * Tests Utils::jumpSharePlatform, which maps a numeric target to a share platform and passes
 * title, description, link and logo to the shared ShareService. SetUp registers four platforms and
 * installs a FakeShareHandler that records each request and answers with the result set by
 * setResult. SetUp also marks the WeChat and QQ clients installed; TearDown removes the handler.
 * share() runs the loop until idle, so the request, its answer and any notice have happened before
 * the checks. The outcome reaches the given callback or a notice on the key window.
 */
#include "core/ui/WidgetTest.h"

#include "core/util/Utils.h"
#include "platform/svc/Application.h"
#include "platform/svc/ClientShareHandler.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/svc/WXApi.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using svc::SharePlatform;
using svc::ShareState;

constexpr const char* kTitle = "CCTV-5 体育频道";
constexpr const char* kDesc = "正在直播：NBA 常规赛";
constexpr const char* kLink = "http://127.0.0.1:8090/share/download";

class ShareTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // These four platforms are registered; the last argument is null.
        svc::ShareService::shared().registerApp("key",
                                                {SharePlatform::SinaWeibo, SharePlatform::WeChatSession,
                                                 SharePlatform::WeChatTimeline, SharePlatform::QQFriend},
                                                nullptr);
        // The fake stands in for the real handler, so no share leaves the process; requests()
        // grows by one per handed-on share.
        fake = std::make_shared<svc::FakeShareHandler>();
        svc::ShareService::shared().setHandler(fake);
        // Clients are installed by default; tests that need a missing client switch it off
        // themselves.
        svc::ClientApps::setInstalled(svc::ClientApp::WeChat, true);
        svc::ClientApps::setInstalled(svc::ClientApp::QQ, true);
        logo = ui::Image::named("logo");
        ASSERT_NE(logo, nullptr);
    }
    void TearDown() override {
        svc::ShareService::shared().setHandler(nullptr);
        WidgetTest::TearDown();
    }

    void share(unsigned target, std::function<void(bool)> success = nullptr, const std::string& link = kLink) {
        Utils::jumpSharePlatform(target, kTitle, kDesc, link, logo, std::move(success));
        loop.runUntilIdle();
    }
    // The text of the key window's notice that is showing, if any.
    std::optional<std::string> notice() const {
        // Only direct subviews of the key window are searched, and the first showing notice wins.
        for (auto& v : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing())
                return hud->labelText();
        return std::nullopt;
    }

    std::shared_ptr<svc::FakeShareHandler> fake;
    std::shared_ptr<ui::Image> logo;
};

TEST_F(ShareTest, EachTargetReceivesTheTextsItTakes) {
    struct Case {
        unsigned target;
        SharePlatform platform;
        std::string text;
        std::string title;
    };
    // Target numbers map 0 to the timeline, 1 to a chat, 2 to Weibo and 3 to a QQ friend. Weibo's
    // text is the description, a space and the link.
    const Case cases[] = {
        {0, SharePlatform::WeChatTimeline, kDesc, kDesc}, // moments show the description as the title
        {1, SharePlatform::WeChatSession, kDesc, kTitle},
        {2, SharePlatform::SinaWeibo, std::string(kDesc) + " " + kLink, kTitle},
        {3, SharePlatform::QQFriend, kDesc, kTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Requests accumulate across cases, so the count before each share checks that exactly one
        // request was added.
        size_t before = fake->requests().size();
        share(c.target);
        ASSERT_EQ(fake->requests().size(), before + 1);
        const auto& sent = fake->requests().back();
        EXPECT_EQ(sent.platform, c.platform);
        EXPECT_EQ(sent.content.text, c.text);
        EXPECT_EQ(sent.content.title, c.title);
        EXPECT_EQ(sent.content.url, kLink);
        ASSERT_EQ(sent.content.images.size(), 1u);
        EXPECT_EQ(sent.content.images[0], logo);
        EXPECT_EQ(sent.content.type, svc::ShareContentType::Auto);
    }
}

TEST_F(ShareTest, AMissingClientIsToldAndNothingIsShared) {
    svc::ClientApps::setInstalled(svc::ClientApp::WeChat, false);
    svc::ClientApps::setInstalled(svc::ClientApp::QQ, false);
    struct Case {
        unsigned target;
        const char* notice;
    };
    // Both WeChat targets share one notice and QQ has its own; the callback fails the test if it
    // is ever called.
    for (Case c : {Case{0, "您还未安装微信"}, Case{1, "您还未安装微信"}, Case{3, "您还未安装QQ"}}) {
        share(c.target, [](bool) { ADD_FAILURE() << "no callback without a client"; });
        EXPECT_EQ(notice(), std::optional<std::string>(c.notice)) << c.target;
    }
    EXPECT_TRUE(fake->requests().empty());

    // Weibo skips the client check, so a request goes out even with both clients missing.
    share(2); // Weibo needs no client
    EXPECT_EQ(fake->requests().size(), 1u);
    // One second on the manual clock outlasts the notice's 0.6 s display.
    loop.advance(1);
    EXPECT_EQ(notice(), std::nullopt) << "the notice goes 0.6 s later";
}

TEST_F(ShareTest, TheOutcomeGoesToTheCallbackOrANotice) {
    std::vector<bool> calls;
    auto callback = [&](bool ok) { calls.push_back(ok); };

    // The fake answers success by default, so the callback hears true and no notice shows.
    share(1, callback);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_EQ(notice(), std::nullopt) << "a caller with a callback shows its own result";

    share(1);
    EXPECT_EQ(notice(), std::optional<std::string>("分享成功"));
    loop.advance(1);

    // A failure shows the failure notice even though a callback is given, and the callback is not
    // called.
    fake->setResult(ShareState::Fail, "refused");
    share(3, callback);
    EXPECT_EQ(notice(), std::optional<std::string>("分享失败"));
    loop.advance(1);

    // A cancel shows no notice for either target and calls neither callback.
    fake->setResult(ShareState::Cancel);
    share(0, callback);
    share(2);
    EXPECT_EQ(notice(), std::nullopt) << "a cancelled share says nothing";
    EXPECT_EQ(calls, std::vector<bool>{true}) << "the callback never hears no";
}

TEST_F(ShareTest, ALinkThatIsNotAWebAddressIsNeverShared) {
    // Links that are not http addresses, the empty one included, end in the failure notice without
    // any request. Target 7 maps to no platform.
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", ""}) {
        share(2, nullptr, link);
        EXPECT_EQ(notice(), std::optional<std::string>("分享失败")) << link;
        loop.advance(1);
    }
    share(7); // no such target
    EXPECT_TRUE(fake->requests().empty());
}

// Weibo has no client on the desktop: its share opens the web share page as the application opens any address,
// and it is told a success only when the page was opened.
TEST_F(ShareTest, AWeiboShareSucceedsOnlyWhenItsPageWasOpened) {
    // With the fake removed, the Weibo share goes through the application's address opening
    // instead of a recorded request.
    svc::ShareService::shared().setHandler(nullptr);
    struct Case {
        const char* what;
        std::optional<bool> opens; // nothing: no opener installed, the address is only recorded
        const char* notice;
    };
    const Case cases[] = {
        {"the opener took it", true, "分享成功"},
        {"the opener did not take it", false, "分享失败"},
        {"nothing opens addresses", std::nullopt, "分享成功"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset clears the opener and the recorded addresses left by the previous case.
        svc::Application::shared().reset();
        std::vector<std::string> handed;
        if (c.opens)
            svc::Application::shared().setURLOpener(
                [&handed, opens = *c.opens](const std::string& url, std::function<void(bool)> done) {
                    handed.push_back(url);
                    // The answer is posted to the main loop, so it arrives only on a later turn;
                    // hence the extra runUntilIdle below.
                    rt::postToMain([done, opens] { done(opens); });
                });
        share(2);
        loop.runUntilIdle();
        EXPECT_EQ(notice(), std::optional<std::string>(c.notice));
        ASSERT_EQ(svc::Application::shared().openedURLs().size(), 1u);
        const std::string page = svc::Application::shared().openedURLs()[0];
        // rfind(prefix, 0) == 0 tests for a prefix: the share page with the link percent-encoded
        // as url, then the title parameter.
        EXPECT_EQ(page.rfind(std::string(svc::ClientShareHandler::kWeiboSharePage) +
                                 "?url=http%3A%2F%2F127.0.0.1%3A8090%2Fshare%2Fdownload&title=",
                             0),
                  0u)
            << page;
        // The opener is handed the address only when one is installed; otherwise the address is
        // just recorded.
        EXPECT_EQ(handed.size(), c.opens ? 1u : 0u);
        loop.advance(1);
    }
    // Reset again so later tests do not inherit an opener or recorded addresses.
    svc::Application::shared().reset();
}

} // namespace
