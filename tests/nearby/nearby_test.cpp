/*
 * Drives the nearby map screen against a stub server that answers the get_user_watching request
 * with lists of viewers. The fixture fixes the device location at 39.9, 116.4 and pushes the
 * screen onto the home tab's stack. Its helpers read back which users have markers on the map and
 * the view drawn for one user. The tests cover the first fix and its request, markers with and
 * without a balloon, zoom and scan picture taken from the cached configuration, map moves
 * cancelling an earlier request, out-of-range viewers, leaving the screen, and a failed fix.
 * Application state and the fix are reset before and after each test.
 */
#include "browse/BrowseFixture.h"

#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "nearby/BasicMapAnnotation.h"
#include "nearby/NearbyViewController.h"
#include "platform/svc/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "player/PlayViewController.h"

#include "platform/ui/Image.h"
#include "platform/ui/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Longitude goes under user_gps_x and latitude under user_gps_y. A null name leaves channel_name
// out, which gives a viewer whose marker has no balloon.
rt::Json viewer(int64_t user, int64_t channel, const char* name, double lat, double lng) {
    rt::Json v = {{"user_id", user}, {"channel_id", channel}, {"user_gps_x", lng}, {"user_gps_y", lat}};
    if (name)
        v["channel_name"] = name;
    return v;
}

rt::Json viewers(std::vector<rt::Json> list) {
    // Wraps the entries as a success reply with code 0. An empty list gives an empty data array.
    return {{"code", 0}, {"data", rt::Json(list)}};
}

class NearbyTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // Resetting the shared application clears the URLs opened by an earlier test, so the
        // settings test counts only its own.
        svc::Application::shared().reset();
        svc::LocationService::setFix(svc::Coordinate{39.9, 116.4});
    }
    void TearDown() override {
        ui::AlertView::visibleAlerts();
        // Alerts are dismissed without animation so none carries over into the next test.
        for (auto& alert : ui::AlertView::visibleAlerts())
            alert->dismiss(false);
        BrowseTest::TearDown();
        svc::LocationService::clearFix();
        svc::Application::shared().reset();
    }

    // Pushed onto the home tab's stack, as the home page's map button does.
    void open() {
        home = std::make_shared<ui::ViewController>();
        // A plain controller stands in as the home page on tab 0, so the screen has a navigation
        // stack to be pushed onto.
        showInShell(home, 0);
        screen = NearbyViewController::create();
        home->navigationController()->pushViewController(screen, false);
        // Settling lets the screen appear, take its fix and send its first request before open
        // returns.
        settle();
    }

    std::set<int64_t> shownUsers() {
        std::set<int64_t> out;
        // Only BasicMapAnnotation entries count, so the user's own position and any other
        // annotation are left out.
        for (const auto& a : screen->mapView()->annotations())
            if (auto m = std::dynamic_pointer_cast<BasicMapAnnotation>(a))
                out.insert(m->userdata.user_id);
        return out;
    }
    std::shared_ptr<svc::MapAnnotationView> markerOf(int64_t user) {
        for (const auto& a : screen->mapView()->annotations())
            if (auto m = std::dynamic_pointer_cast<BasicMapAnnotation>(a); m && m->userdata.user_id == user)
                return screen->mapView()->viewForAnnotation(a.get());
        // A null result means no marker carries that user; the tests assert on it before use.
        return nullptr;
    }

    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<NearbyViewController> screen;
};

TEST_F(NearbyTest, FixAsksTheServerAndShowsMarkersWithBalloons) {
    // The reply includes a plain string that is not a viewer. All three real viewers still show,
    // so an entry of the wrong kind is skipped. Viewer 3 has no channel name.
    server.setReply("get_user_watching",
                    viewers({viewer(1, 5, "CCTV-5", 39.905, 116.41), viewer(2, 0, "湖南卫视", 39.89, 116.39),
                             viewer(3, 8, nullptr, 39.91, 116.385), "not a viewer"}));
    open();
    ASSERT_GE(server.requestCount("get_user_watching"), 1u);
    auto first = server.requests();
    auto params = server.lastRequest("get_user_watching")->params;
    // The latitude is sent as text, and its first six characters match the fix.
    EXPECT_EQ(params["user_gps_y"].get<std::string>().substr(0, 6), "39.900");
    // Reading the captured params must not add a request: the single fix sent exactly one.
    EXPECT_EQ(server.requests().size(), first.size());
    EXPECT_EQ(shownUsers(), (std::set<int64_t>{1, 2, 3}));
    EXPECT_FALSE(screen->locService()->isRunning()); // one fix per start
    // The default zoom is the float 13.3 widened to double, not the double 13.3.
    EXPECT_DOUBLE_EQ(screen->mapView()->zoomLevel(), double(13.3f));

    const double u = 375.0 / 320;
    // A bare pin is 375 / 17.777778 ≈ 21.09 points wide, computed in float.
    const double s = double(float(375 / 17.777778f));
    auto balloon = markerOf(1);
    ASSERT_TRUE(balloon);
    // The balloon marker is 54u × 44u = 63.28 × 51.56 points.
    EXPECT_NEAR(balloon->frame().width(), 54 * u, 1e-6);
    EXPECT_NEAR(balloon->frame().height(), 44 * u, 1e-6);
    ASSERT_EQ(balloon->subviews().size(), 2u);
    auto label = std::dynamic_pointer_cast<BaseLabel>(balloon->subviews()[0]->subviews().at(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "CCTV-5");
    // The pin sits 3 points left of centre under the balloon: (63.28 - 21.09) / 2 - 3 ≈ 18.09.
    EXPECT_NEAR(balloon->subviews()[1]->frame().x(), (54 * u - s) / 2 - 3, 1e-6);
    auto bare = markerOf(3);
    ASSERT_TRUE(bare);
    // A viewer with no name gets only the pin, at pin width, with a single subview.
    EXPECT_NEAR(bare->frame().width(), s, 1e-6);
    ASSERT_EQ(bare->subviews().size(), 1u);

    // The user's own position: the "user_header" picture at the fix, which the map follows, and no circle.
    auto map = screen->mapView();
    map->layoutIfNeeded();
    auto me = map->userLocationView();
    ASSERT_TRUE(me);
    EXPECT_FALSE(me->isHidden());
    EXPECT_EQ(me->superview(), map);
    ASSERT_TRUE(me->image());
    EXPECT_EQ(me->image()->name(), "user_header");
    ui::Point fix = map->pointForCoordinate({39.9, 116.4});
    EXPECT_NEAR(me->center().x, fix.x, 1e-6);
    EXPECT_NEAR(me->center().y, fix.y, 1e-6);
    // The map follows the user, so the fix lands at the map's horizontal middle.
    EXPECT_NEAR(fix.x, map->bounds().width() / 2, 1e-6);
    EXPECT_TRUE(map->accuracyCircleView()->isHidden());
    renderToFile(*window, "nearby/map_markers");

    // A tap plays the viewer's channel; a viewer without one opens nothing, and stays tappable.
    server.setReply("channel_detail", {{"code", 1}});
    ui::TouchSimulator touch(window);
    // Viewer 2 has channel 0, so nothing is presented. The selection is also cleared, so the same
    // marker can be tapped again.
    touch.tap(markerOf(2));
    EXPECT_FALSE(tabs->presentedViewController());
    EXPECT_TRUE(screen->mapView()->selectedAnnotations().empty());
    touch.tap(markerOf(1));
    auto play = std::dynamic_pointer_cast<PlayViewController>(tabs->presentedViewController());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->channel_id(), 5);
    EXPECT_EQ(play->pg_id(), 0);
    // The player is dismissed so it does not outlive the test.
    tabs->dismissViewController(false);
    settle();
}

TEST_F(NearbyTest, ZoomAndPictureComeFromTheConfiguration) {
    struct Case {
        std::string name;
        // A null configuration means the cache file is removed rather than written.
        rt::Json configuration; // null: no file
        double zoom;
        bool picture;
    };
    // The zoom comes from map.proportion, given either as a number or as text. Any other shape
    // keeps the 13.3 default. A scan picture exists only when scan_picurl is a non-empty text.
    const std::vector<Case> cases = {
        {"no configuration", nullptr, 13.3f, false},
        {"no map entry", {{"share_profile", {}}}, 13.3f, false},
        {"map with proportion",
         {{"map", {{"proportion", 15}, {"scan_picurl", "http://127.0.0.1:1/qr.png"}}}},
         15,
         true},
        {"proportion as text", {{"map", {{"proportion", "16.5"}}}}, 16.5, false},
        {"map without proportion keeps the default", {{"map", {{"scan_picurl", ""}}}}, 13.3f, false},
        {"map that is not a dictionary", {{"map", "15"}}, 13.3f, false},
    };
    server.setReply("get_user_watching", viewers({}));
    for (const auto& c : cases) {
        if (c.configuration.is_null())
            std::filesystem::remove(root / "Library" / "Caches" / NearbyViewController::kConfigurationCache);
        else
            ASSERT_TRUE(Utils::setLocalFileCache(c.configuration, NearbyViewController::kConfigurationCache));
        // The screen is opened anew for each case, so each case's configuration is the one it
        // reads.
        open();
        EXPECT_FLOAT_EQ(screen->zoomLevel(), float(c.zoom)) << c.name;
        EXPECT_FLOAT_EQ(float(screen->mapView()->zoomLevel()), float(c.zoom)) << c.name;
        EXPECT_EQ(bool(screen->scanImageView()), c.picture) << c.name;
        // Dropping the root and settling tears down the shell and the screen before the next case.
        window->setRootViewController(nullptr);
        settle();
    }
}

// Two quick moves: the first move's request is cancelled and only the second reply replaces the markers; an
// empty reply then keeps them.
TEST_F(NearbyTest, MovesCancelTheEarlierRequestAndEmptyRepliesKeepMarkers) {
    server.setReply("get_user_watching", viewers({viewer(1, 5, "A", 39.9, 116.4)}));
    open();
    ASSERT_EQ(shownUsers(), (std::set<int64_t>{1}));

    // Both moves' requests are held by the server: only the screen's cancel can end the first one.
    server.setReply("get_user_watching", viewers({viewer(20, 5, "先", 39.95, 116.45)}));
    // While held, the server answers neither move's request until release.
    server.hold("get_user_watching");
    size_t before = server.requestCount("get_user_watching");
    screen->mapView()->panBy(80, 0);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    // After the first move, one request is on its way.
    EXPECT_EQ(net::HttpTask::runningCount(), 1u);
    screen->mapView()->panBy(0, 80);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 2; }, 5.0));
    // The server now holds two requests, but only one task is still running, so the screen
    // cancelled the first move's request itself.
    EXPECT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 1; }, 5.0))
        << "the first move's request is still on its way";
    server.setReply("get_user_watching",
                    viewers({viewer(30, 6, "后", 39.96, 116.46), viewer(31, 6, "后", 39.97, 116.47)}));
    server.release("get_user_watching");
    settle();
    // Exactly one request went out per move.
    EXPECT_EQ(server.requestCount("get_user_watching"), before + 2);
    // The markers are replaced wholesale by the released reply's users.
    EXPECT_EQ(shownUsers(), (std::set<int64_t>{30, 31}));
    auto center = screen->mapView()->centerCoordinate();
    auto params = server.lastRequest("get_user_watching")->params;
    // Each move asks about the map's new centre, not the fix.
    EXPECT_NEAR(std::stod(params["user_gps_x"].get<std::string>()), center.longitude, 1e-6);
    EXPECT_NEAR(std::stod(params["user_gps_y"].get<std::string>()), center.latitude, 1e-6);

    server.setReply("get_user_watching", viewers({}));
    screen->mapView()->panBy(-40, 0);
    settle();
    // An empty data list leaves the markers as they were.
    EXPECT_EQ(shownUsers(), (std::set<int64_t>{30, 31}));
    server.setStatus("get_user_watching", 500);
    screen->mapView()->panBy(-40, 0);
    settle();
    // A failed status also keeps them.
    EXPECT_EQ(shownUsers(), (std::set<int64_t>{30, 31}));
}

// One bad entry in a reply spoils nothing: viewers off the globe are left off the map, and the bar above it
// still draws its title and its back arrow (the only way back, as the swipe is off).
TEST_F(NearbyTest, ViewersOffTheGlobeAreLeftOffAndTheBarStillDraws) {
    // Users 2 to 6 have a latitude or longitude outside ±90 or ±180, or one too large to use. User
    // 7 sits exactly on -90, -180 and is kept, so the bounds are inclusive.
    server.setReply("get_user_watching", viewers({viewer(1, 5, "CCTV-5", 39.905, 116.41),
                                                  viewer(2, 5, "东", 39.9, 1e300), viewer(3, 5, "西", 39.9, -1e308),
                                                  viewer(4, 5, "北", 1e300, 116.4), viewer(5, 5, "极", 90.5, 116.4),
                                                  viewer(6, 5, "线", -39.9, 180.001), viewer(7, 5, "边", -90, -180)}));
    open();
    EXPECT_EQ(shownUsers(), (std::set<int64_t>{1, 7}));

    // The projection itself keeps any coordinate on the map's world.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // NaN, infinite and huge inputs must all project to finite points.
    for (auto c : {svc::Coordinate{nan, inf}, svc::Coordinate{39.9, 1e300}, svc::Coordinate{-inf, -1e308}}) {
        ui::Point p = screen->mapView()->pointForCoordinate(c);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.latitude << ", " << c.longitude;
    }

    // The bar: ink where its back arrow and its title are, as on any screen.
    renderToFile(*window, "nearby/map_bad_viewers");
    // At scale 1, pixel coordinates equal points, so the rectangles below can be given in points.
    auto picture = ui::renderImage(*window, 1);
    ASSERT_TRUE(picture);
    auto inkIn = [&](ui::Rect r) {
        int ink = 0;
        for (int y = int(r.y()); y < int(r.maxY()); ++y)
            for (int x = int(r.x()); x < int(r.maxX()); ++x) {
                ui::Color c = picture->pixelAt(x, y);
                // A pixel counts as ink when its darkest channel is below 0.6.
                ink += std::min({c.r, c.g, c.b}) < 0.6; // anything but the bar's white
            }
        return ink;
    };
    // Both rectangles lie in the 44-point bar below the 20-point status bar: the left 50 points
    // for the arrow, and x 100 to 275 for the title.
    EXPECT_GT(inkIn({0, 20, 50, 44}), 10) << "the back arrow";
    EXPECT_GT(inkIn({100, 20, 175, 44}), 30) << "the title";
}

TEST_F(NearbyTest, LeavingStopsLocatingAndCancelsTheRequest) {
    server.setReply("get_user_watching", viewers({viewer(1, 5, "A", 39.9, 116.4)}));
    open();
    auto nav = home->navigationController();
    // While the screen is shown, the full-screen swipe back is off and the screen marks its
    // interactive pop as disabled.
    EXPECT_FALSE(nav->fullScreenPopGestureEnabled());
    EXPECT_TRUE(screen->interactivePopDisabled());

    // The locate button locates again; its request is held, and leaving cancels it.
    server.setReply("get_user_watching", viewers({viewer(9, 5, "B", 39.9, 116.4)}));
    server.hold("get_user_watching");
    // The control's action is fired directly, without a touch.
    screen->locateButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_TRUE(screen->locService()->isRunning());
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() >= 1; }, 5.0));
    // The relocate's request is running and held.
    EXPECT_EQ(net::HttpTask::runningCount(), 1u);

    auto map = screen->mapView();
    nav->popViewController(false);
    loop.runUntilIdle();
    loop.advance(ui::ViewController::kTransitionDuration);
    // The pop runs without animation, but the transition time is still advanced before the running
    // request is expected to be cancelled.
    EXPECT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0));
    EXPECT_FALSE(screen->locService()->isRunning());
    EXPECT_FALSE(screen->locService()->delegate());
    // Both delegates are cleared, so neither the location service nor the map calls back into the
    // popped screen.
    EXPECT_FALSE(map->delegate());
    EXPECT_TRUE(nav->fullScreenPopGestureEnabled());
    server.release("get_user_watching");
    settle();
    // The held reply released after leaving never reaches the map, which keeps user 1 from before.
    EXPECT_EQ(shownUsers(), (std::set<int64_t>{1}));
}

TEST_F(NearbyTest, LocatingFailureOffersTheSettings) {
    // With no fix available, locating fails.
    svc::LocationService::setFix(std::nullopt);
    open();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto alert = alerts[0];
    EXPECT_EQ(alert->title(), NearbyViewController::kAlertTitle);
    EXPECT_EQ(alert->message(), NearbyViewController::kAlertMessage);
    ASSERT_EQ(alert->buttonCount(), 2u);
    EXPECT_EQ(alert->buttonTitle(0), "取消");
    EXPECT_EQ(alert->buttonType(0), ui::AlertButtonType::Default);
    EXPECT_EQ(alert->buttonTitle(1), "设置");
    EXPECT_EQ(alert->buttonType(1), ui::AlertButtonType::Destructive);
    EXPECT_EQ(alert->transitionStyle, ui::AlertTransitionStyle::DropDown);
    // Without a fix the screen asks the server nothing and shows no markers.
    EXPECT_EQ(server.requestCount("get_user_watching"), 0u);
    EXPECT_TRUE(screen->mapView()->annotations().empty());
    // Advancing the alert's animation lets the rendered image show it in place.
    loop.advance(ui::AlertView::kAnimationDuration);
    renderToFile(*window, "nearby/map_locating_failed");

    alert->tapButton(1);
    loop.runUntilIdle();
    EXPECT_FALSE(alert->isVisible());
    ASSERT_EQ(svc::Application::shared().openedURLs().size(), 1u);
    // The second button opens the settings URL exactly once.
    EXPECT_EQ(svc::Application::shared().openedURLs()[0], svc::Application::kOpenSettingsURLString);
}

} // namespace
