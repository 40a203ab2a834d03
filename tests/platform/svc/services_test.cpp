/*
 * Tests the share service, the client detection behind it, URL opening, the WXApi entry points and
 * the location service. ShareService::share passes each request to the installed handler.
 * FakeShareHandler records requests and answers on a later loop turn, while the default handler
 * decides by the installed clients and the link's scheme. ClientApps takes client presence from
 * overrides set by tests and otherwise from a UserDefaults setting. Location reports are posted to
 * the main loop as well and belong to the start that asked for them, so stopping or destroying the
 * service drops any that are pending.
 */
#include "SvcFixture.h"

#include "platform/store/UserDefaults.h"
#include "platform/svc/ClientShareHandler.h"
#include "platform/svc/FakeShareHandler.h"

namespace {

using svc::ClientApp;
using svc::ClientApps;
using svc::SharePlatform;
using svc::ShareService;
using svc::ShareState;

// The four platforms registered in SetUp. The fake test expects the recorded requests in this same
// order.
const std::vector<SharePlatform> kAllTargets = {SharePlatform::WeChatTimeline, SharePlatform::WeChatSession,
                                                SharePlatform::SinaWeibo, SharePlatform::QQFriend};

class ShareTest : public SvcTest {
protected:
    void SetUp() override {
        SvcTest::SetUp();
        // The configure callback runs for each registered platform and gives it an appId built
        // from the platform's name, so QQFriend gets "id-qq".
        ShareService::shared().registerApp("key", kAllTargets, [](SharePlatform p, svc::SharePlatformConfig& c) {
            c.appId = std::string("id-") + svc::sharePlatformName(p);
        });
    }
    // Holds what the completion reported. calls counts its runs, so tests can show it ran exactly
    // once and not inside share().
    struct Outcome {
        int calls = 0;
        ShareState state = ShareState::Cancel;
        std::string error;
    };
    // The completion captures the shared Outcome by value, so the result is still there after
    // share() returns and the loop runs.
    std::shared_ptr<Outcome> share(SharePlatform platform, const std::string& url = "http://example.com/s") {
        auto outcome = std::make_shared<Outcome>();
        svc::ShareContent content;
        content.text = "看直播";
        content.title = "OmbraTV";
        content.url = url;
        ShareService::shared().share(platform, content, [outcome](ShareState s, const std::string& e) {
            ++outcome->calls;
            outcome->state = s;
            outcome->error = e;
        });
        return outcome;
    }
};

TEST_F(ShareTest, TheFakeRecordsAllFourTargetsAndAnswersLaterOnMain) {
    auto fake = std::make_shared<svc::FakeShareHandler>();
    ShareService::shared().setHandler(fake);
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (auto target : kAllTargets)
        outcomes.push_back(share(target));
    ASSERT_EQ(fake->requests().size(), 4u);
    for (size_t i = 0; i < kAllTargets.size(); ++i) {
        EXPECT_EQ(fake->requests()[i].platform, kAllTargets[i]);
        EXPECT_EQ(fake->requests()[i].content.text, "看直播");
        // No completion has run yet, because each one is queued for the loop.
        EXPECT_EQ(outcomes[i]->calls, 0); // not inside share()
    }
    loop.runUntilIdle();
    for (auto& o : outcomes) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->state, ShareState::Success);
    }
    EXPECT_EQ(ShareService::shared().config(SharePlatform::QQFriend)->appId, "id-qq");
}

TEST_F(ShareTest, TheFakeGivesFailureCancelAndHeldResultsExactlyOnce) {
    auto fake = std::make_shared<svc::FakeShareHandler>();
    ShareService::shared().setHandler(fake);
    // setResult applies to shares made after it, so the first share fails with "refused" and the
    // second is cancelled.
    fake->setResult(ShareState::Fail, "refused");
    auto failed = share(SharePlatform::SinaWeibo);
    fake->setResult(ShareState::Cancel);
    auto cancelled = share(SharePlatform::WeChatSession);
    // While holding, a share's completion waits for an explicit complete().
    fake->setHolding(true);
    auto held = share(SharePlatform::QQFriend);
    loop.runUntilIdle();
    EXPECT_EQ(failed->state, ShareState::Fail);
    EXPECT_EQ(failed->error, "refused");
    EXPECT_EQ(cancelled->state, ShareState::Cancel);
    EXPECT_EQ(held->calls, 0);
    // complete resolves the held share and returns true. A second call finds nothing held and
    // returns false. The completion itself still comes from the loop.
    EXPECT_TRUE(fake->complete(ShareState::Success));
    EXPECT_FALSE(fake->complete(ShareState::Success));
    loop.runUntilIdle();
    EXPECT_EQ(held->calls, 1);
    EXPECT_EQ(held->state, ShareState::Success);
}

TEST_F(ShareTest, TheDefaultHandlerNeedsTheClientsAndAWebLink) {
    struct Case {
        SharePlatform target;
        bool wechat, qq;
        std::string url;
        ShareState expected;
    };
    // Each row gives platform, WeChat installed, QQ installed, link and expected state. The WeChat
    // targets need that client, QQFriend needs QQ and SinaWeibo needs neither. A link with a
    // non-web scheme fails, while an empty link succeeds.
    const Case cases[] = {
        {SharePlatform::WeChatTimeline, false, false, "http://a.cn/x", ShareState::Fail},
        {SharePlatform::WeChatSession, false, true, "http://a.cn/x", ShareState::Fail},
        {SharePlatform::WeChatSession, true, false, "http://a.cn/x", ShareState::Success},
        {SharePlatform::QQFriend, true, false, "http://a.cn/x", ShareState::Fail},
        {SharePlatform::QQFriend, false, true, "https://a.cn/x", ShareState::Success},
        {SharePlatform::SinaWeibo, false, false, "http://a.cn/x", ShareState::Success}, // no client needed
        {SharePlatform::SinaWeibo, false, false, "javascript:alert(1)", ShareState::Fail},
        {SharePlatform::SinaWeibo, false, false, "", ShareState::Success},
    };
    for (const auto& c : cases) {
        // Both overrides are set before every share because the default handler decides by them.
        ClientApps::setInstalled(ClientApp::WeChat, c.wechat);
        ClientApps::setInstalled(ClientApp::QQ, c.qq);
        auto outcome = share(c.target, c.url);
        loop.runUntilIdle();
        EXPECT_EQ(outcome->calls, 1) << svc::sharePlatformName(c.target) << " " << c.url;
        EXPECT_EQ(outcome->state, c.expected) << svc::sharePlatformName(c.target) << " " << c.url;
    }
}

TEST_F(ShareTest, AnUnregisteredPlatformFails) {
    // Registering again with only SinaWeibo and no configure callback leaves WeChatSession
    // unregistered.
    ShareService::shared().registerApp("key", {SharePlatform::SinaWeibo}, nullptr);
    auto outcome = share(SharePlatform::WeChatSession);
    loop.runUntilIdle();
    EXPECT_EQ(outcome->state, ShareState::Fail);
    EXPECT_FALSE(ShareService::shared().config(SharePlatform::WeChatSession).has_value());
}

TEST_F(SvcTest, ClientsCountAsMissingUnlessASettingOrATestSaysOtherwise) {
    // With no override and no setting, both clients count as missing.
    EXPECT_FALSE(svc::WXApi::isWXAppInstalled());
    EXPECT_FALSE(svc::QQApi::isQQInstalled());
    store::UserDefaults::standard().setBoolean(ClientApps::settingKey(ClientApp::WeChat), true);
    EXPECT_TRUE(svc::WXApi::isWXAppInstalled());
    EXPECT_FALSE(svc::QQApi::isQQInstalled());
    // A test override wins over the UserDefaults setting in either direction.
    ClientApps::setInstalled(ClientApp::WeChat, false); // a test overrides the setting
    ClientApps::setInstalled(ClientApp::QQ, true);
    EXPECT_FALSE(svc::WXApi::isWXAppInstalled());
    EXPECT_TRUE(svc::QQApi::isQQInstalled());
}

TEST_F(SvcTest, OpeningURLsTakesWebAddressesSettingsAndInstalledClientsOnly) {
    ClientApps::setInstalled(ClientApp::QQ, true);
    struct Case {
        std::string url;
        bool opens;
    };
    // http and https match whatever their case, and the settings URL opens. A client scheme opens
    // only when that client is installed, and here QQ is installed while WeChat is not. Other
    // schemes, an http URL with no host, a bare host name and the empty string are all refused.
    const Case cases[] = {
        {"http://example.com/download", true},
        {"HTTPS://example.com", true},
        {svc::Application::kOpenSettingsURLString, true},
        {"mqq://open", true},     // installed
        {"weixin://scan", false}, // not installed
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"example.com", false},
        {"", false},
    };
    auto& app = svc::Application::shared();
    std::vector<std::string> expectedOpened;
    for (const auto& c : cases) {
        EXPECT_EQ(app.openURL(c.url), c.opens) << c.url;
        if (c.opens)
            expectedOpened.push_back(c.url);
    }
    // openedURLs records only the URLs that were accepted, in the order of the calls.
    EXPECT_EQ(app.openedURLs(), expectedOpened);
}

class RecordingWX : public svc::WXApiDelegate {
public:
    std::vector<svc::WXResponse> responses;
    void onResp(const svc::WXResponse& r) override { responses.push_back(r); }
};

TEST_F(SvcTest, WeChatInterfaceTakesItsOwnURLsAndOpensProfilesOnlyWithTheClient) {
    // The registered id "wxAB12" still matches the lowercase scheme "wxab12", so scheme matching
    // ignores case. The parsed errCode of -2 reaches onResp.
    svc::WXApi::registerApp("wxAB12");
    auto wx = std::make_shared<RecordingWX>();
    EXPECT_TRUE(svc::WXApi::handleOpenURL("wxab12://platformId=wechat?errCode=-2&type=0", wx));
    ASSERT_EQ(wx->responses.size(), 1u);
    EXPECT_EQ(wx->responses[0].errCode, -2);
    // URLs under any other scheme are not handled and produce no response.
    EXPECT_FALSE(svc::WXApi::handleOpenURL("tencent123://qzapp", wx));
    EXPECT_FALSE(svc::WXApi::handleOpenURL("http://example.com", wx));

    // Without the client, openProfile returns false and opens nothing. With it, the profile
    // address is built from the username and type 0.
    EXPECT_FALSE(svc::WXApi::openProfile("gh_official", svc::WXApi::kProfileTypeNormal));
    EXPECT_TRUE(svc::Application::shared().openedURLs().empty());
    ClientApps::setInstalled(ClientApp::WeChat, true);
    EXPECT_TRUE(svc::WXApi::openProfile("gh_official", svc::WXApi::kProfileTypeNormal));
    ASSERT_EQ(svc::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(svc::Application::shared().openedURLs()[0], "weixin://profile?username=gh_official&type=0");
}

class RecordingLocation : public svc::LocationServiceDelegate {
public:
    std::vector<std::string> events;
    std::vector<svc::Coordinate> fixes;
    void didUpdateUserLocation(const svc::Location& l) override {
        fixes.push_back(l.coordinate);
        events.push_back("fix");
    }
    void didStopLocating() override { events.push_back("stop"); }
    void didFailToLocate(const std::string&) override { events.push_back("fail"); }
};

TEST_F(SvcTest, LocationFixesArriveLaterOnMainAndFollowTheTest) {
    auto service = svc::LocationService::create();
    auto delegate = std::make_shared<RecordingLocation>();
    service->setDelegate(delegate);
    // setFix sets the fix that services read. start reports nothing until the loop runs, and
    // userLocation stays empty until then.
    svc::LocationService::setFix(svc::Coordinate{31.23, 121.47});
    service->start();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_FALSE(service->userLocation().has_value());
    loop.runUntilIdle();
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_EQ(delegate->fixes[0], (svc::Coordinate{31.23, 121.47}));
    ASSERT_TRUE(service->userLocation().has_value());

    // A new fix while running is reported on the next loop turn without another start.
    svc::LocationService::setFix(svc::Coordinate{39.9, 116.4}); // the device moves
    loop.runUntilIdle();
    ASSERT_EQ(delegate->fixes.size(), 2u);
    EXPECT_EQ(delegate->fixes[1].latitude, 39.9);

    // After stop, the service reports "stop" and no later fix.
    service->stop();
    svc::LocationService::setFix(svc::Coordinate{1, 2});
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fix", "fix", "stop"}));
}

TEST_F(SvcTest, LocationFixComesFromTheSettingsUnlessATestSetsOne) {
    EXPECT_FALSE(svc::LocationService::currentFix().has_value());
    // When no test has set a fix, the two settings form it. setFix(std::nullopt) then overrides
    // the settings with no fix at all.
    store::UserDefaults::standard().setReal(svc::LocationService::kLatitudeSetting, 22.5);
    store::UserDefaults::standard().setReal(svc::LocationService::kLongitudeSetting, 114.1);
    EXPECT_EQ(svc::LocationService::currentFix(), (svc::Coordinate{22.5, 114.1}));
    svc::LocationService::setFix(std::nullopt);
    EXPECT_FALSE(svc::LocationService::currentFix().has_value());
}

TEST_F(SvcTest, LocationWithoutAFixFailsAndAStopBeforeTheReportSilencesIt) {
    auto service = svc::LocationService::create();
    auto delegate = std::make_shared<RecordingLocation>();
    service->setDelegate(delegate);
    service->start();
    loop.runUntilIdle();
    // Without a fix, start reports "fail", yet the service stays running.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fail"}));
    EXPECT_TRUE(service->isRunning());

    service->stop();
    svc::LocationService::setFix(svc::Coordinate{31, 121});
    service->start();
    // This stop cancels the report queued by the start just before it, so only the two stops are
    // recorded.
    service->stop(); // the pending report belongs to a start that is over
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fail", "stop", "stop"}));

    service->start();
    // Destroying the service while a report is pending drops that report, and the count stays at
    // three.
    service.reset(); // a service that is gone reports nothing
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events.size(), 3u);
}

} // namespace
