/*
 * Tests the launch screen on the manual loop clock, against the loopback server. It covers how the
 * stored build chooses guide pages or an advertisement, the client report and the cached
 * configuration, and the skip countdown. It also covers the fallback when the advertisement
 * request hangs, the single hand-over to the tab shell whatever ends the advertisement,
 * notifications kept until that hand-over, and the choice and rendering of launch images. Helpers
 * cache a picture, script the entry_adv reply or hold it on the server. A test that launches
 * several times clears the window's root and settles between launches.
 */
#include "ShellFixture.h"

#include "core/util/UserData.h"
#include "core/util/Utils.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchSimulator.h"

#include <fmt/format.h>

namespace {

// Used only as an image-cache key and as the slide_picture of scripted replies.
constexpr const char* kAdPicture = "http://img.example/ad.png";

class LaunchTest : public ShellTest {
protected:
    // The advertisement's picture, already in the image cache so it "downloads" at once.
    static void cacheAdPicture() {
        // Sized 375 x 667, the window's size in points, so the poster fills the launch screen.
        auto poster = std::make_shared<ui::View>(ui::Rect(0, 0, 375, 667));
        poster->setBackgroundColor(ui::Color::fromHex("#1b89e4"));
        auto label = std::make_shared<ui::Label>(ui::Rect(0, 280, 375, 60));
        label->setText("OmbraTV 体育直播");
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::white());
        label->setFont(ui::Font::boldSystemFont(30));
        poster->addSubview(label);
        ui::ImageCache::shared().storeInMemory(kAdPicture, ui::renderImage(*poster));
    }

    // showtime becomes slide_showtime, where the countdown starts. Type 1 can be tapped open,
    // while type 4 only shows a picture. Channel 12 is what the home tab's recorded banner must
    // carry.
    void replyAdvertisement(int64_t showtime, int64_t type = 1, const std::string& picture = kAdPicture) {
        server.setReply(
            "entry_adv",
            {{"code", 0},
             {"data",
              {{"slide_picture", picture}, {"slide_type", type}, {"channel_id", 12}, {"slide_showtime", showtime}}}});
    }

    // The launch screen up, its first replies in.
    std::shared_ptr<AdViewController> launchAndSettle() {
        auto launch = showLaunchScreen();
        settle();
        return launch;
    }

    // The launch screen up while its advertisement request is held by the server.
    std::shared_ptr<AdViewController> launchWithHeldAdvertisement() {
        // Holding the reply leaves the launch waiting for its advertisement, which is what starts
        // the fallback wait.
        server.hold("entry_adv");
        auto launch = showLaunchScreen();
        // Waits until the request has reached the server, so later clock advances happen with the
        // request in flight.
        EXPECT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 10.0));
        loop.runUntilIdle();
        return launch;
    }

    // A placeholder instead of a null dereference, so a missing button shows up as a wrong entry
    // in the compared title lists.
    std::string skipTitle(const std::shared_ptr<AdViewController>& launch) {
        return launch->timeBtn() ? launch->timeBtn()->currentTitle() : "(no button)";
    }
};

// The stored build decides the mode: guide pages until they were seen for this build, then the advertisement.
TEST_F(LaunchTest, StoredBuildChoosesGuidePagesOrAdvertisement) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        bool advertisement;
    };
    // The build the launch screen compares with the stored value; the third case stores exactly
    // this string.
    const std::string build = device::Device::bundle().version.value_or("");
    const std::vector<Case> cases = {
        {"first start", std::nullopt, false},
        {"another build seen", "0", false},
        {"this build seen", build, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Request counts below are per case, so each case starts from zero.
        server.clearRequests();
        auto& defaults = store::UserDefaults::standard();
        if (c.stored)
            defaults.setString(AdViewController::kGuideVersionKey, *c.stored);
        else
            defaults.remove(AdViewController::kGuideVersionKey);
        auto launch = launchAndSettle();
        EXPECT_EQ(launch->adImageView() != nullptr, c.advertisement);
        EXPECT_EQ(launch->guideView() != nullptr, !c.advertisement);
        EXPECT_EQ(server.requestCount("entry_adv"), c.advertisement ? 1u : 0u);
        // No delayed fallback is left pending on the launch screen once the mode's first replies
        // are in.
        EXPECT_EQ(rt::DelayedCalls::pendingCount(launch.get()), 0u) << "no reply, no picture: handed over at once";
        // Both modes report the client and fetch the configuration.
        EXPECT_EQ(server.requestCount("post_user_client"), 1u);
        EXPECT_EQ(server.requestCount("get_text"), 1u);
        if (!c.advertisement) {
            EXPECT_FALSE(launch->handedOver());
            // The guide scroll view holds two pages side by side.
            EXPECT_EQ(launch->guideView()->contentSize().width, 2 * window->bounds().width());
            ui::TouchSimulator touch(window);
            // A leftward pan swipes to the second page; the one-second advance lets the scroll
            // settle before the enter button is tapped.
            touch.pan({300, 300}, {40, 300});
            loop.advance(1);
            touch.tap(launch->enterButton());
            EXPECT_TRUE(launch->handedOver());
            EXPECT_EQ(defaults.string(AdViewController::kGuideVersionKey), build) << "the enter button keeps the build";
        }
        loop.advance(AdViewController::kHandOverSeconds);
        EXPECT_NE(shellInWindow(), nullptr);
        // Clearing the root and settling lets the next case start with a fresh launch screen.
        window->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(LaunchTest, ClientReportAndConfigurationAreKept) {
    // With no carrier, the report must carry the no-operator text checked below.
    device::Device::setCarrierName(std::nullopt);
    auto launch = launchAndSettle();
    auto report = server.lastRequest("post_user_client");
    ASSERT_TRUE(report);
    const auto& p = report->params;
    EXPECT_EQ(p.value("user_client_width", 0), 375);
    EXPECT_EQ(p.value("user_client_height", 0), 667);
    EXPECT_EQ(p.value("user_client_operator", ""), "无运营商");
    EXPECT_EQ(p.value("user_channel", ""), "AppStore");
    EXPECT_EQ(p.value("user_network", -1), 4);
    EXPECT_GT(p.value("user_client_memory", int64_t(0)), 0);
    EXPECT_TRUE(p.contains("user_os") && p.contains("user_os_version") && p.contains("user_model") &&
                p.contains("user_client_cpu"));
    // 4711 and proportion 15 are the replies ShellTest scripted.
    EXPECT_EQ(UserData::user_id(), rt::Json(4711));
    auto configuration = Utils::getLocalFileCache(AdViewController::kConfigurationFile);
    ASSERT_TRUE(configuration);
    EXPECT_EQ((*configuration)["map"]["proportion"], 15);

    // A reply without a user id leaves the one there; a failing configuration leaves the cached one.
    server.setReply("post_user_client", {{"code", 1}, {"data", {{"other", 1}}}});
    // An HTTP 500 makes the configuration request fail while the earlier file stays cached.
    server.setStatus("get_text", 500);
    window->setRootViewController(nullptr);
    launchAndSettle();
    EXPECT_EQ(UserData::user_id(), rt::Json(4711));
    EXPECT_TRUE(Utils::getLocalFileCache(AdViewController::kConfigurationFile));
}

// The countdown on the manual clock: the title of each tick and the tick that hands over.
TEST_F(LaunchTest, CountdownShowsEachSecondAndHandsOverWhenItReachesTheTime) {
    struct Case {
        int64_t showtime;
        std::vector<std::string> titles; // at 0 s, 1 s, ... until the hand-over
    };
    // With showtime 3, the first title reads 3 and each tick lowers it by one; the tick that shows
    // 0 hands over, giving four titles. Showtimes 0 and -1 hand over at once, so only one title is
    // seen.
    const std::vector<Case> cases = {
        {3, {"跳过广告3", "跳过广告2", "跳过广告1", "跳过广告0"}},
        {0, {"跳过广告0"}},
        {-1, {"跳过广告-1"}},
    };
    markGuideSeen();
    cacheAdPicture();
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("slide_showtime {}", c.showtime));
        replyAdvertisement(c.showtime);
        auto launch = launchAndSettle();
        ASSERT_NE(launch->adImageView()->image(), nullptr);
        EXPECT_EQ(rt::DelayedCalls::pendingCount(launch.get()), 0u) << "the picture cancels the fallback";
        std::vector<std::string> titles{skipTitle(launch)};
        // The cap of ten titles ends a countdown that never hands over, instead of looping
        // forever.
        while (!launch->handedOver() && titles.size() < 10) {
            loop.advance(AdViewController::kTickSeconds);
            titles.push_back(skipTitle(launch));
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_TRUE(launch->handedOver());
        loop.advance(AdViewController::kHandOverSeconds);
        EXPECT_NE(shellInWindow(), nullptr);
        EXPECT_TRUE(home->banners.empty()) << "the end of the countdown opens nothing";
        window->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(LaunchTest, NoAnswerWithinFiveSecondsHandsOverAndTheLateReplyDoesNothing) {
    markGuideSeen();
    cacheAdPicture();
    replyAdvertisement(3);
    auto launch = launchWithHeldAdvertisement();
    // Checks the fallback's exact edge: not yet 0.1 s before it, handed over at it.
    loop.advance(AdViewController::kFallbackSeconds - 0.1);
    EXPECT_FALSE(launch->handedOver());
    loop.advance(0.1);
    EXPECT_TRUE(launch->handedOver());
    loop.advance(AdViewController::kHandOverSeconds);
    ASSERT_NE(shellInWindow(), nullptr);

    // The reply to the held request now arrives after the hand-over and must build no second
    // shell, show no picture and open nothing.
    server.release("entry_adv");
    settle();
    // Ten seconds covers any countdown the late reply (showtime 3) could have started.
    loop.advance(10);
    EXPECT_EQ(shellsMade, 1);
    EXPECT_EQ(launch->adImageView()->image(), nullptr) << "the late reply shows no picture";
    EXPECT_TRUE(home->banners.empty());
}

TEST_F(LaunchTest, NoAdvertisementOrFailuresHandOverAtOnce) {
    markGuideSeen();
    struct Case {
        const char* what;
        std::function<void()> answer;
    };
    // Each reply gives the launch screen nothing it can show: an empty data array, no picture, a
    // non-web picture link or a failed request, and each must hand over at once.
    const std::vector<Case> cases = {
        {"no data",
         [&] {
             server.setReply("entry_adv", {{"code", 0}, {"data", rt::Json::array()}});
         }},
        {"no picture",
         [&] {
             server.setReply("entry_adv", {{"code", 0}, {"data", {{"slide_type", 1}}}});
         }},
        {"picture not on the web", [&] { replyAdvertisement(3, 1, "file:///etc/passwd"); }},
        {"request failed", [&] { server.setStatus("entry_adv", 500); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.answer();
        auto launch = launchAndSettle();
        EXPECT_TRUE(launch->handedOver());
        loop.advance(AdViewController::kHandOverSeconds);
        EXPECT_NE(shellInWindow(), nullptr);
        window->setRootViewController(nullptr);
        settle();
    }
}

// A tapped picture, the skip button, a tick and a failure in the same moment: one tab shell, one opening.
TEST_F(LaunchTest, EverythingThatEndsTheAdvertisementHandsOverOnce) {
    markGuideSeen();
    cacheAdPicture();
    replyAdvertisement(3, 1);
    auto launch = launchAndSettle();
    ui::TouchSimulator touch(window);
    // Tapping a type-1 picture hands over and keeps that banner for the home tab. The four calls
    // after it would each end the advertisement again and must change nothing.
    touch.tap(launch->adImageView());
    ASSERT_TRUE(launch->handedOver());
    launch->jumpAdView();
    launch->hiddenAdImage();
    launch->removeAdImage(false);
    launch->showAdDetail();
    loop.advance(AdViewController::kHandOverSeconds);
    // Five more seconds lets any tick left from the 3-second countdown fire.
    loop.advance(5);
    settle();
    EXPECT_EQ(shellsMade, 1);
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->banners.size(), 1u) << "the tapped advertisement is opened once, by the home tab's root";
    EXPECT_EQ(home->banners[0]->channel_id, 12);
    EXPECT_EQ(home->banners[0]->slide_type, 1);
    // The banner is opened without a success callback.
    EXPECT_FALSE(home->successGiven[0]);
}

TEST_F(LaunchTest, PictureOnlyAdvertisementCannotBeTappedButSkipWorks) {
    markGuideSeen();
    cacheAdPicture();
    // Type 4 makes the picture unresponsive to taps while the skip button still ends the
    // advertisement.
    replyAdvertisement(3, 4);
    auto launch = launchAndSettle();
    ui::TouchSimulator touch(window);
    touch.tap(launch->adImageView());
    EXPECT_FALSE(launch->handedOver());
    touch.tap(launch->timeBtn());
    EXPECT_TRUE(launch->handedOver());
    loop.advance(AdViewController::kHandOverSeconds);
    settle();
    EXPECT_TRUE(home->banners.empty());
}

// A notification kept by the launch screen opens after the hand-over; a second one replaces the first; a tapped
// advertisement wins over it.
TEST_F(LaunchTest, KeptNotificationOpensAfterTheHandOver) {
    // No guide-seen mark, so this first launch is in guide mode and fetches no advertisement.
    auto launch = launchAndSettle();
    AppDelegate::instance().pushNotificationData(rt::Json{{"pushType", 3}, {"channel_id", 1}, {"programe_id", 2}});
    // The second notification replaces the first, so only channel 7, programme 8 may open.
    AppDelegate::instance().pushNotificationData(rt::Json{{"pushType", 3}, {"channel_id", 7}, {"programe_id", 8}});
    EXPECT_TRUE(details.empty());
    launch->removeAdImage(false);
    EXPECT_TRUE(details.empty()) << "not before the transition has ended";
    loop.advance(AdViewController::kHandOverSeconds);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].channelId, 7);
    EXPECT_EQ(details[0].programeId, 8);
    window->setRootViewController(nullptr);
    settle();

    markGuideSeen();
    cacheAdPicture();
    replyAdvertisement(3, 1);
    details.clear();
    launch = launchAndSettle();
    AppDelegate::instance().pushNotificationData(rt::Json{{"pushType", 3}, {"channel_id", 7}, {"programe_id", 8}});
    // Opening the advertisement drops the kept notification, so no detail page is asked for.
    launch->showAdDetail();
    loop.advance(AdViewController::kHandOverSeconds);
    EXPECT_EQ(home->banners.size(), 1u);
    EXPECT_TRUE(details.empty());
}

TEST_F(LaunchTest, LaunchImageFollowsTheScreenInPixels) {
    struct Case {
        double w, h;
        const char* name;
    };
    // Sizes in pixels; 1080 x 1920 matches no launch image and gives an empty name.
    const std::vector<Case> cases = {{640, 960, "LaunchImage-700"},
                                     {640, 1136, "LaunchImage-700-568h"},
                                     {750, 1334, "LaunchImage-800-667h"},
                                     {1242, 2208, "LaunchImage-800-Portrait-736h"},
                                     {1080, 1920, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(AdViewController::launchImageName(c.w, c.h), c.name) << c.w << "x" << c.h;
    markGuideSeen();
    auto launch = launchWithHeldAdvertisement();
    // The window's 375 x 667 points at scale 2 make 750 x 1334 pixels, the LaunchImage-800-667h
    // case above.
    ASSERT_NE(launch->launchImageView(), nullptr) << "375 x 667 points at scale 2";
    EXPECT_NE(launch->launchImageView()->image(), nullptr);
    // The picture goes under OMBRA_TEST_BINARY_DIR, or the working folder, in renders/app.
    renderToFile(*window, "launch_image_waiting");
}

TEST_F(LaunchTest, RendersGuidePageAndAdvertisement) {
    auto launch = launchAndSettle();
    renderToFile(*window, "launch_guide_page1");
    // Scrolling by one window width shows the second guide page.
    launch->guideView()->setContentOffset({window->bounds().width(), 0});
    renderToFile(*window, "launch_guide_page2");
    window->setRootViewController(nullptr);
    settle();

    markGuideSeen();
    cacheAdPicture();
    replyAdvertisement(5);
    launch = launchAndSettle();
    // One second into a 5-second showtime, the button must read 4.
    loop.advance(1);
    EXPECT_EQ(skipTitle(launch), "跳过广告4");
    const auto frame = launch->timeBtn()->frame();
    // The skip button is a quarter of the 375-point width, 30 points from the top, and ends 10
    // points from the right edge.
    EXPECT_DOUBLE_EQ(frame.width(), 375 / 4.0);
    EXPECT_DOUBLE_EQ(frame.origin.y, 30);
    EXPECT_DOUBLE_EQ(frame.origin.x + frame.width(), 375 - 10);
    renderToFile(*window, "launch_advertisement");
}

} // namespace
