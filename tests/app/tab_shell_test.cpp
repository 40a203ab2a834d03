/*
 * Checks the four-tab shell that showShell puts in the window. It covers the order, titles,
 * pictures and colours of the tabs, the upgrade alert raised from the "post_upgrade" reply, how
 * versions are ordered, where notification pages and banners land, and the one-time location
 * report. Each test sets the server's replies, the bundle version or the location fix before
 * showing the shell, because the shell acts on them as it appears. Tests that show the shell
 * several times clear the window's root and settle between rounds, so that one round's requests
 * and alerts do not reach the next.
 */
#include "ShellFixture.h"

#include "browse/ChannelViewController.h"
#include "browse/HomeViewController.h"
#include "browse/LiveSortViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/WebViewController.h"
#include "core/util/UserData.h"
#include "mine/PersonalCenterViewController.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TouchSimulator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// An empty subclass that gives these tests their own suite name while keeping the fixture members
// used below: server, loop, window, home, settle, showShell and renderToFile.
class TabShellTest : public ShellTest {};

TEST_F(TabShellTest, FourTabsInOrderWithTheirLook) {
    auto shell = showShell();
    // Each pair holds a tab's title and the base name of its resting picture. The selected
    // picture's name is the same base with "_selected" added.
    const std::vector<std::pair<std::string, std::string>> tabs = {
        {"首页", "tabbar_item1"}, {"频道", "tabbar_item2"}, {"播单", "tabbar_item3"}, {"我的", "tabbar_item4"}};
    ASSERT_EQ(shell->viewControllers().size(), tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(tabs[i].first);
        // Every tab must be the app's own navigation stack. Any other container fails the cast and
        // stops the checks for that tab.
        auto stack = std::dynamic_pointer_cast<KuvNavigationController>(shell->viewControllers()[i]);
        ASSERT_NE(stack, nullptr) << "each tab is a navigation stack";
        EXPECT_FALSE(stack->isNavigationBarHidden());
        // The bottom controller of the stack is the tab's root screen, and both its title and its
        // tab item carry the tab name.
        auto root = stack->viewControllers().front();
        EXPECT_EQ(root->title(), tabs[i].first);
        EXPECT_EQ(root->tabBarItem().title(), tabs[i].first);
        // Asserted inside the loop so that items()[i] below is always in range.
        ASSERT_EQ(shell->tabBar()->items().size(), tabs.size());
        auto& item = *shell->tabBar()->items()[i];
        EXPECT_EQ(item.title(), tabs[i].first);
        EXPECT_EQ(item.image(), ui::Image::named(tabs[i].second));
        EXPECT_EQ(item.selectedImage(), ui::Image::named(tabs[i].second + "_selected"));
        ASSERT_NE(item.image(), nullptr);
        // 375 / 32.0 is 11.71875 points. EXPECT_DOUBLE_EQ allows only rounding error, so a font of
        // 11.7 would fail.
        EXPECT_DOUBLE_EQ(item.titleFont->size, 375 / 32.0);
        EXPECT_EQ(*item.titleColor, ui::Color::rgb255(100, 100, 100));
        EXPECT_EQ(*item.selectedTitleColor, ui::Color::rgb255(27, 137, 228));
        // The title is raised by 2 points. The picture's insets of top -2 and bottom +2 move it by
        // 2 while keeping its height unchanged.
        EXPECT_EQ(item.titlePositionAdjustment.y, -2);
        EXPECT_EQ(item.imageInsets.top, -2);
        EXPECT_EQ(item.imageInsets.bottom, 2);
    }
    // The shell opens on the first tab.
    EXPECT_EQ(shell->selectedIndex(), 0u);
    EXPECT_EQ(shell->tabBar()->shadowImage()->size().height, 1);
    EXPECT_EQ(shell->supportedInterfaceOrientations(), ui::OrientationMaskPortrait);
    // Renders the home tab first, then selects the fourth tab the way a user tap would. It lays
    // out before the second render so the image shows the new selection.
    renderToFile(*window, "tab_shell_home");
    shell->selectByUser(3);
    window->layoutIfNeeded();
    renderToFile(*window, "tab_shell_personal");
}

// The bar does not tint its pictures, so the pictures carry the state: each selected form is the same
// pictogram as its resting form, in the selected title's blue where the resting one is grey, and no two tabs
// share a pictogram.
TEST_F(TabShellTest, TabPicturesShowTheSelectionInTheTitlesColours) {
    // The same blue that the first test expects for the selected title colour.
    const ui::Color blue = ui::Color::rgb255(27, 137, 228);
    // One mask per tab, marking which pixels are inked (alpha over 0.5). The masks are kept to
    // compare the tabs' shapes after the loop.
    std::vector<std::vector<bool>> inks;
    for (int tab = 1; tab <= 4; ++tab) {
        SCOPED_TRACE(tab);
        auto rest = ui::Image::named(fmt::format("tabbar_item{}", tab));
        auto selected = ui::Image::named(fmt::format("tabbar_item{}_selected", tab));
        ASSERT_NE(rest, nullptr);
        ASSERT_NE(selected, nullptr);
        // Equal sizes let the two forms be compared pixel by pixel at the same coordinates.
        ASSERT_EQ(rest->pixelWidth(), selected->pixelWidth());
        ASSERT_EQ(rest->pixelHeight(), selected->pixelHeight());
        std::vector<bool> ink;
        int solid = 0, greyOff = 0, blueOff = 0, shapeOff = 0;
        for (int y = 0; y < rest->pixelHeight(); ++y)
            for (int x = 0; x < rest->pixelWidth(); ++x) {
                const ui::Color r = rest->pixelAt(x, y), s = selected->pixelAt(x, y);
                ink.push_back(r.a > 0.5);
                // Every pixel takes part in the shape check, faint edges included. An alpha
                // difference above 0.02 between the two forms counts as a change of shape.
                if (std::abs(r.a - s.a) > 0.02)
                    ++shapeOff;
                // Colour is judged only on nearly opaque pixels (alpha 0.95 or more), where
                // anti-aliased edges cannot blend the tone with the background.
                if (r.a < 0.95)
                    continue;
                ++solid;
                // A pixel is grey when its channels lie within 0.02 of each other. For example,
                // (0.39, 0.39, 0.40) passes and (0.4, 0.4, 0.5) fails.
                if (std::max({r.r, r.g, r.b}) - std::min({r.r, r.g, r.b}) > 0.02)
                    ++greyOff;
                // The channel distances from the blue are summed, and a total above 0.03 is
                // off-blue. The blue is about (0.106, 0.537, 0.894).
                if (std::abs(s.r - blue.r) + std::abs(s.g - blue.g) + std::abs(s.b - blue.b) > 0.03)
                    ++blueOff;
            }
        // More than 150 opaque pixels are required.
        EXPECT_GT(solid, 150) << "a pictogram, not a speck";
        EXPECT_EQ(shapeOff, 0) << "the selected form is the same shape";
        EXPECT_EQ(greyOff, 0) << "grey at rest";
        EXPECT_EQ(blueOff, 0) << "blue when selected";
        inks.push_back(std::move(ink));
    }
    // Every pair of tabs must differ in more than a tenth of their mask entries. At 44×44 pixels
    // (1936 entries), that means more than 193 differing pixels.
    for (size_t a = 0; a < inks.size(); ++a)
        for (size_t b = a + 1; b < inks.size(); ++b) {
            size_t differ = 0;
            for (size_t i = 0; i < inks[a].size(); ++i)
                differ += inks[a][i] != inks[b][i];
            EXPECT_GT(differ, inks[a].size() / 10) << "tabs " << a + 1 << " and " << b + 1 << " look alike";
        }
}

// The offer by version: the buttons shown, and what "下载更新" does.
TEST_F(TabShellTest, UpgradeOfferFollowsTheVersions) {
    // One round holds the bundle version, the server's reply, the button titles expected (empty
    // means no alert), and whether the alert stays after "下载更新".
    struct Case {
        const char* current;
        rt::Json reply;
        std::vector<std::string> buttons; // empty: no alert
        bool staysAfterDownload = false;
    };
    auto data = [](const char* target, const char* min, bool forced) {
        return rt::Json{{"target_version", target},
                        {"min_version", min},
                        {"force_grade", forced},
                        {"notice", "修复了一些问题"},
                        {"download_url", "https://download.example/ombratv.deb"}};
    };
    auto ok = [](rt::Json d) { return rt::Json{{"code", 0}, {"data", std::move(d)}}; };
    // The offer is optional (取消 and 下载更新) when only the target is newer. Only 下载更新 is shown when
    // the current version is below min_version or force_grade is set. Equal versions ("1.2"
    // against "1.2.0"), an older target, a code other than 0, or a "data" that is not an object
    // give no alert. "1.9" against "1.10" compares numerically.
    const std::vector<Case> cases = {
        {"1.2.0", ok(data("1.2.1", "1.2.0", false)), {"取消", "下载更新"}},
        {"1.2.0", ok(data("1.3", "1.2.1", false)), {"下载更新"}},
        {"1.2.0", ok(data("1.3", "1.0", true)), {"下载更新"}, true},
        {"1.2.0", ok(data("1.2.0", "1.0", false)), {}},
        {"1.2.0", ok(data("1.2", "1.0", false)), {}},
        {"1.2", ok(data("1.2.0", "1.0", false)), {}},
        {"1.9", ok(data("1.10", "1.9", false)), {"取消", "下载更新"}},
        {"1.10", ok(data("1.9", "1.0", false)), {}},
        {"1.2.0", rt::Json{{"code", 1}, {"data", data("2.0", "1.0", false)}}, {}},
        {"1.2.0", rt::Json{{"code", 0}, {"data", "2.0"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("current {} reply {}", c.current, c.reply.dump()));
        device::BundleInfo bundle;
        bundle.shortVersion = c.current;
        // The bundle version is set before showShell because the upgrade check runs as the shell
        // appears.
        device::Device::setBundle(bundle);
        server.setReply("post_upgrade", c.reply);
        // Clears the recorded opened URLs so that each round sees only its own.
        svc::Application::shared().reset();
        auto shell = showShell();
        auto alerts = ui::AlertView::visibleAlerts();
        std::vector<std::string> buttons;
        // With no alert, buttons stays empty and matches an empty expectation.
        if (!alerts.empty())
            for (size_t i = 0; i < alerts[0]->buttonCount(); ++i)
                buttons.push_back(alerts[0]->buttonTitle(i));
        EXPECT_EQ(buttons, c.buttons);
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0]->title(), "软件更新提示");
            EXPECT_EQ(alerts[0]->message(), "修复了一些问题");
            EXPECT_EQ(alerts[0]->transitionStyle, ui::AlertTransitionStyle::DropDown);
            // "下载更新" is the last button in every offered case: index 1 with two buttons, index 0
            // with one.
            alerts[0]->tapButton(buttons.size() - 1);
            loop.advance(1);
            EXPECT_EQ(svc::Application::shared().openedURLs(),
                      std::vector<std::string>{"https://download.example/ombratv.deb"});
            // Only the forced offer stays on screen after the download address is opened.
            EXPECT_EQ(alerts[0]->isVisible(), c.staysAfterDownload);
        }
        // Dismisses any alert still showing and drops the shell, so the next round starts from an
        // empty window.
        for (auto& a : ui::AlertView::visibleAlerts())
            a->dismiss(false);
        window->setRootViewController(nullptr);
        settle();
    }
}

// Only a "code" that reads as 0 (a whole number or its decimal text) offers the upgrade.
TEST_F(TabShellTest, UpgradeIsOfferedOnlyForACodeThatReadsZero) {
    // 1.2.0 lies above min_version 1.0 and below target 2.0, so only "code" decides whether the
    // offer appears.
    device::BundleInfo bundle;
    bundle.shortVersion = "1.2.0";
    device::Device::setBundle(bundle);
    const rt::Json data = {{"target_version", "2.0"},
                           {"min_version", "1.0"},
                           {"notice", "新版本"},
                           {"download_url", "https://download.example/ombratv.deb"}};
    struct Case {
        std::optional<rt::Json> code; // nothing: no "code" member
        bool offered;
    };
    // Integer 0 and the text "0" are offered. false, "no", 0.5, padded " 0 ", a missing member and
    // null are not.
    const std::vector<Case> cases = {
        {rt::Json(0), true},    {rt::Json("0"), true},    {rt::Json(false), false}, {rt::Json("no"), false},
        {rt::Json(0.5), false}, {rt::Json(" 0 "), false}, {std::nullopt, false},    {rt::Json(nullptr), false},
    };
    for (const auto& c : cases) {
        rt::Json reply = {{"data", data}};
        if (c.code)
            reply["code"] = *c.code;
        SCOPED_TRACE(reply.dump());
        server.setReply("post_upgrade", reply);
        showShell();
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), c.offered ? 1u : 0u);
        for (auto& a : ui::AlertView::visibleAlerts())
            a->dismiss(false);
        window->setRootViewController(nullptr);
        settle();
    }
}

// An address that is not a web address opens nothing when download is chosen, yet the alert still
// closes.
TEST_F(TabShellTest, DownloadAddressThatIsNotOnTheWebOpensNothing) {
    server.setReply("post_upgrade", {{"code", 0},
                                     {"data",
                                      {{"target_version", "9.0"},
                                       {"min_version", "1.0"},
                                       {"notice", "新版本"},
                                       {"download_url", "javascript:alert(1)"}}}});
    showShell();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // Taps button 1, which is the download choice when 取消 comes first.
    alerts[0]->tapButton(1);
    loop.advance(1);
    EXPECT_TRUE(svc::Application::shared().openedURLs().empty());
    EXPECT_FALSE(alerts[0]->isVisible());
}

// Release notes taller than the screen: the alert stays within the window, its text scrolls, and a finger
// reaches both of its buttons. In a window narrower than the alert, the alert narrows with its text wrapped, and
// buttons whose titles no longer fit side by side are stacked.
TEST_F(TabShellTest, ANoticeTallerThanTheScreenKeepsBothButtonsWithinReach) {
    const std::string url = "https://download.example/ombratv.deb";
    // One round holds the notice length in items, the button to tap, and the window size.
    struct Case {
        int items;
        size_t tapped; // 0: 取消, 1: 下载更新
        ui::Size screen;
    };
    const ui::Size phone = ui::Screen::bounds().size;
    // 16 and 40 items on the phone screen, plus the narrow 160 and 200 point windows where the
    // alert must narrow and its buttons may stack.
    for (const Case c : {Case{16, 1, phone}, Case{40, 0, phone}, Case{40, 1, phone}, Case{16, 1, {160, 400}},
                         Case{16, 0, {200, 400}}}) {
        SCOPED_TRACE(fmt::format("{} items, tap {}, {}x{}", c.items, c.tapped, c.screen.width, c.screen.height));
        // A new window is made after configuring the screen, so it takes the round's size at scale
        // 2.
        ui::Screen::configure(c.screen, 2);
        window = std::make_shared<ui::Window>();
        AppDelegate::instance().setWindow(window);
        window->makeKeyAndVisible();
        // Each item adds two lines, so 40 items make 80 lines plus the heading.
        std::string notice = "新版本 9.1.0 更新说明：";
        for (int i = 1; i <= c.items; ++i)
            notice +=
                fmt::format("\n{}. 修复了播放页面在切换线路时偶尔出现的黑屏问题，\n   并优化了节目单的加载速度", i);
        server.setReply(
            "post_upgrade",
            {{"code", 0},
             {"data",
              {{"target_version", "9.1.0"}, {"min_version", "1.0"}, {"notice", notice}, {"download_url", url}}}});
        svc::Application::shared().reset();
        showShell();
        auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        auto alert = alerts[0];
        // Waits out the appearance animation so the frames measured are final.
        loop.advance(ui::AlertView::kAnimationDuration);
        window->layoutIfNeeded();

        const ui::Rect screen = window->bounds();
        const ui::Rect box = alert->box()->convertRect(alert->box()->bounds(), window.get());
        // The alert's box must keep kMargin from every window edge. Half a point is allowed for
        // rounding.
        EXPECT_GE(box.minY(), ui::AlertView::kMargin - 0.5);
        EXPECT_LE(box.maxY(), screen.maxY() - ui::AlertView::kMargin + 0.5);
        EXPECT_GE(box.minX(), ui::AlertView::kMargin - 0.5);
        EXPECT_LE(box.maxX(), screen.maxX() - ui::AlertView::kMargin + 0.5);
        // The width is kWidth, capped at the window width minus two margins. In the 160-point
        // window, that gives 160 - 2·kMargin whenever this is below kWidth.
        EXPECT_DOUBLE_EQ(box.width(), std::min(ui::AlertView::kWidth, screen.width() - 2 * ui::AlertView::kMargin));
        auto text = alert->textView();
        EXPECT_GT(text->contentSize().height, text->bounds().height()) << "the message scrolls";
        EXPECT_TRUE(text->isScrollEnabled());
        // Only the download rounds are rendered. Narrow windows add their width to the file name.
        if (c.tapped == 1)
            renderToFile(*window, c.screen.width == phone.width
                                      ? fmt::format("tab_shell_long_notice_{}", c.items)
                                      : fmt::format("tab_shell_long_notice_{}_{}pt", c.items, c.screen.width));

        ASSERT_EQ(alert->buttonCount(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            auto button = alert->buttonAt(i);
            const ui::Rect at = button->convertRect(button->bounds(), window.get());
            // The checks use the top-left corner and the last pixel inside the bottom-right
            // corner, since maxX and maxY lie on the edge itself.
            EXPECT_TRUE(screen.contains(at.origin) && screen.contains({at.maxX() - 1, at.maxY() - 1}))
                << alert->buttonTitle(i) << " lies outside the window";
            // The button's frame must be at least as wide as its title needs. In the narrow
            // windows, this holds only when the buttons are stacked.
            EXPECT_LE(button->intrinsicContentSize().width, at.width()) << alert->buttonTitle(i) << " is cut";
        }
        // The text scrolls under a finger to its end, and the buttons stay where they were.
        ui::TouchSimulator finger(window);
        const ui::Point middle = finger.centreOf(*text);
        // Drags 300 points upward in 10 steps over one second.
        finger.pan(middle, {middle.x, middle.y - 300}, 10, 1.0);
        loop.advance(2);
        EXPECT_GT(text->contentOffset().y, 100) << "the finger scrolled the text";

        auto button = alert->buttonAt(c.tapped);
        const ui::Point tap = finger.centreOf(*button);
        // The tap must hit-test to this very button, which shows that the scrolled text does not
        // cover it.
        EXPECT_EQ(finger.tap(tap), button);
        loop.advance(1);
        EXPECT_FALSE(alert->isVisible()) << "closed by " << alert->buttonTitle(c.tapped);
        // Only the download choice opens the address, and 取消 opens nothing.
        EXPECT_EQ(svc::Application::shared().openedURLs(),
                  c.tapped == 1 ? std::vector<std::string>{url} : std::vector<std::string>{});
        window->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(TabShellTest, VersionsCompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Versions compare field by field as numbers, and missing fields count as zero ("1.2" equals
    // "1.2.0", "" equals "0"). Leading zeros and trailing letters do not change a field ("1.02"
    // and "1.2b" equal "1.2"). The first differing field decides, so "1.3" is above "1.2.9".
    const std::vector<Case> cases = {{"1.9", "1.10", -1}, {"1.2", "1.2.0", 0}, {"1.2.0", "1.2.1", -1},
                                     {"2", "1.99.99", 1}, {"1.02", "1.2", 0},  {"", "0", 0},
                                     {"1.2b", "1.2", 0},  {"1.3", "1.2.9", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(MainTabBarController::compareVersion(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(MainTabBarController::compareVersion(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

// A tapped advertisement is acted on by the home tab's root, whichever tab is selected; pages from notifications
// go on the selected tab's stack.
TEST_F(TabShellTest, BannerGoesToTheHomeRootAndPagesToTheSelectedTab) {
    auto shell = showShell();
    // Selects the fourth tab first, to show that the banner ignores the selection.
    shell->selectByUser(3);
    auto banner = std::make_shared<BannerModel>();
    banner->slide_type = 3;
    banner->slide_link = "http://127.0.0.1:1/ad";
    shell->pushNotificationChannel(banner, true);
    // home is the fixture's home root, which records each banner it is given and whether a
    // callback came with it.
    ASSERT_EQ(home->banners.size(), 1u);
    EXPECT_EQ(home->banners[0], banner);
    EXPECT_FALSE(home->successGiven[0]) << "no callback";
    EXPECT_EQ(shell->selectedIndex(), 3u) << "the selected tab does not change";

    auto page = std::make_shared<NotificationModel>();
    page->pushType = 2;
    page->link_url = fmt::format("http://127.0.0.1:{}/news", server.port());
    page->name = "新闻";
    shell->pushNotificationChannel(page, false);
    // Waits for the push transition before reading the stack.
    loop.advance(ui::ViewController::kTransitionDuration);
    auto personal = std::dynamic_pointer_cast<ui::NavigationController>(shell->viewControllers()[3]);
    auto web = std::dynamic_pointer_cast<WebViewController>(personal->topViewController());
    ASSERT_NE(web, nullptr);
    // The web page carries the notification's link and name as its banner's link and title.
    EXPECT_EQ(web->banner->slide_link, page->link_url);
    EXPECT_EQ(web->banner->slide_title, "新闻");
    auto homeStack = std::dynamic_pointer_cast<ui::NavigationController>(shell->viewControllers()[0]);
    // The home stack still holds only its root, so the page went only to the selected tab.
    EXPECT_EQ(homeStack->viewControllers().size(), 1u);
}

TEST_F(TabShellTest, LocationIsStoredAndReportedOnce) {
    // The fix is set before showShell, because the shell starts locating as it appears.
    svc::LocationService::setFix(svc::Coordinate{39.9, 116.4});
    auto shell = showShell();
    settle();
    EXPECT_FLOAT_EQ(UserData::latitude(), 39.9f);
    EXPECT_FLOAT_EQ(UserData::longitude(), 116.4f);
    ASSERT_EQ(server.requestCount("post_user_gps"), 1u);
    auto report = server.lastRequest("post_user_gps");
    // user_gps_x carries the longitude and user_gps_y the latitude.
    EXPECT_FLOAT_EQ(report->params["user_gps_x"].get<float>(), 116.4f);
    EXPECT_FLOAT_EQ(report->params["user_gps_y"].get<float>(), 39.9f);
    // The service stops after the first fix is reported.
    EXPECT_FALSE(shell->locationService()->isRunning());

    // The position moves: no second report.
    svc::LocationService::setFix(svc::Coordinate{31.2, 121.5});
    loop.advance(5);
    settle();
    EXPECT_EQ(server.requestCount("post_user_gps"), 1u);
    EXPECT_FLOAT_EQ(UserData::latitude(), 39.9f);
}

TEST_F(TabShellTest, WithoutLocationNothingIsStoredOrSent) {
    // Values left from an earlier run, which must survive a run without a fix.
    UserData::setLatitude(22.5f);
    UserData::setLongitude(114.1f);
    svc::LocationService::setFix(std::nullopt);
    auto shell = showShell();
    loop.advance(5);
    settle();
    EXPECT_EQ(server.requestCount("post_user_gps"), 0u);
    EXPECT_FLOAT_EQ(UserData::latitude(), 22.5f) << "the earlier run's values stay";
    // Without a fix, the service keeps running.
    EXPECT_TRUE(shell->locationService()->isRunning());
}

} // namespace

namespace {

TEST_F(TabShellTest, StandardScreensAreTheApplicationsOwn) {
    // The shell is built with create() and put in the window directly, and each stack's root is
    // checked against the application's own screen types.
    auto shell = MainTabBarController::create();
    window->setRootViewController(shell);
    settle();
    // Returns the bottom controller of stack i. at() throws rather than reading past the four
    // stacks.
    auto rootOf = [&](size_t i) {
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(shell->viewControllers().at(i));
        return stack->viewControllers().front();
    };
    ASSERT_EQ(shell->viewControllers().size(), 4u);
    EXPECT_NE(std::dynamic_pointer_cast<HomeViewController>(rootOf(0)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ChannelViewController>(rootOf(1)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<LiveSortViewController>(rootOf(2)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<PersonalCenterViewController>(rootOf(3)), nullptr);
    auto detail = TabScreens::standard().reserveDetail(12, 77, 2);
    EXPECT_NE(std::dynamic_pointer_cast<ReserveDetailViewController>(detail), nullptr);
    renderToFile(*window, "tab_shell_standard_home");
}

} // namespace
