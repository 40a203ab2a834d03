/*
 * Drives a MapView filling a visible window on the service fixture: coordinate projection around
 * the centre at a zoom level, annotation views with reuse and tap selection, region-change
 * callbacks from code, location fixes and finger pans, drawing of the user's mark and accuracy
 * circle, and follow mode. MapLog is the delegate: it gives Viewer annotations a reusable pin
 * under "myAnnotation", returns none for others so the map uses its own pin, deselects on every
 * selection and records "will" and "did" region events. SetUp centres and zooms, runs the loop
 * idle and then clears the events, so each test sees only its own.
 */
#include "SvcFixture.h"

#include "platform/svc/MapManager.h"
#include "platform/svc/MapView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using svc::Coordinate;
using svc::MapView;

class Viewer : public svc::MapAnnotation {
public:
    // channel is set only for the tests' own use; these tests never read it.
    Viewer(double lat, double lng, int channel) : at{lat, lng}, channel(channel) {}
    Coordinate coordinate() const override { return at; }
    Coordinate at;
    int channel;
};

class Landmark : public svc::MapAnnotation {
public:
    Coordinate coordinate() const override { return {31.2, 121.49}; }
};

class MapLog : public svc::MapViewDelegate {
public:
    std::vector<std::string> events;
    int selections = 0;
    std::shared_ptr<svc::MapAnnotationView> viewForAnnotation(MapView& map,
                                                              const std::shared_ptr<svc::MapAnnotation>& a) override {
        // Returning null for anything but a Viewer leaves the map to use its own pin, which the
        // annotation test sees as "pin".
        if (!std::dynamic_pointer_cast<Viewer>(a))
            return nullptr;
        // Dequeuing first is what lets a view detached by removeAnnotations come back for a new
        // annotation.
        auto view = map.dequeueReusableAnnotationView("myAnnotation");
        if (!view)
            view = std::make_shared<svc::PinAnnotationView>(a, "myAnnotation");
        view->setSize({30, 44});
        return view;
    }
    void didSelectAnnotationView(MapView& map, svc::MapAnnotationView& view) override {
        ++selections;
        map.deselectAnnotation(view.annotation(), false); // so it can be tapped again
    }
    void regionWillChangeAnimated(MapView&, bool) override { events.push_back("will"); }
    void regionDidChangeAnimated(MapView&, bool) override { events.push_back("did"); }
};

class MapTest : public SvcTest {
protected:
    void SetUp() override {
        SvcTest::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        map = std::make_shared<MapView>(window->bounds());
        delegate = std::make_shared<MapLog>();
        map->setDelegate(delegate);
        window->addSubview(map);
        map->setCenterCoordinate({31.2, 121.5}, false);
        map->setZoomLevel(13.3);
        // Lets callbacks posted by the setup calls run before the events are cleared.
        loop.runUntilIdle();
        delegate->events.clear();
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MapView> map;
    std::shared_ptr<MapLog> delegate;
};

TEST_F(MapTest, CoordinatesProjectAroundTheCentreAndScaleWithTheZoom) {
    EXPECT_EQ(map->zoomLevel(), 13.3);
    ui::Point mid = map->pointForCoordinate({31.2, 121.5});
    // The centre coordinate lands at the middle of the window's bounds, here 187.5 by 333.5
    // points.
    EXPECT_NEAR(mid.x, 187.5, 1e-6);
    EXPECT_NEAR(mid.y, 333.5, 1e-6);
    ui::Point east = map->pointForCoordinate({31.2, 121.51});
    ui::Point north = map->pointForCoordinate({31.21, 121.5});
    EXPECT_GT(east.x, mid.x);
    EXPECT_LT(north.y, mid.y);
    double near = east.x - mid.x;
    map->setZoomLevel(14.3);
    // One zoom level doubles the scale, so the same 0.01 degrees east sits twice as far from the
    // centre.
    EXPECT_NEAR(map->pointForCoordinate({31.2, 121.51}).x - 187.5, 2 * near, 1e-6);
    auto back = map->coordinateForPoint({100, 200});
    ui::Point again = map->pointForCoordinate(back);
    EXPECT_NEAR(again.x, 100, 1e-6);
    EXPECT_NEAR(again.y, 200, 1e-6);
    // A zoom past the limit is clamped to kMaxZoom, and the region still spans a positive width.
    map->setZoomLevel(40);
    EXPECT_EQ(map->zoomLevel(), MapView::kMaxZoom);
    EXPECT_GT(map->region().longitudeDelta, 0);
}

TEST_F(MapTest, AnnotationsGetTheirViewsAtTheirPointsAndTapsSelectThem) {
    auto nearMe = std::make_shared<Viewer>(31.201, 121.501, 7);
    auto plain = std::make_shared<Landmark>();
    map->addAnnotations({nearMe, plain});
    auto view = map->viewForAnnotation(nearMe.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->reuseIdentifier(), "myAnnotation");
    EXPECT_EQ(map->viewForAnnotation(plain.get())->reuseIdentifier(), "pin"); // the map's own pin
    ui::Point p = map->pointForCoordinate(nearMe->coordinate());
    // The view is placed centred on its annotation's projected point.
    EXPECT_NEAR(view->center().x, p.x, 1e-6);

    ui::TouchSimulator finger(window);
    finger.tap(view);
    finger.tap(view);
    // Because MapLog deselects at once, the second tap selects again and the count reaches 2.
    EXPECT_EQ(delegate->selections, 2); // deselected at once, so tapped again
    EXPECT_TRUE(map->selectedAnnotations().empty());

    map->removeAnnotations(map->annotations());
    EXPECT_TRUE(map->annotations().empty());
    // Removing an annotation detaches its view from the map.
    EXPECT_EQ(view->superview(), nullptr);
    map->addAnnotation(std::make_shared<Viewer>(31.3, 121.6, 3));
    // The new Viewer gets the detached view back from the reuse queue.
    EXPECT_EQ(map->viewForAnnotation(map->annotations()[0].get()), view); // reused
}

TEST_F(MapTest, RegionChangesAreAnnouncedForCodeTheFixAndTheFinger) {
    map->setCenterCoordinate({31.25, 121.45}, true);
    // An animated change announces "will" at once; "did" arrives only when the loop runs.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will"}));
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "did"}));

    delegate->events.clear();
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(svc::UserTrackingMode::Follow);
    // A fix of coordinate, accuracy 10 and the current time; in follow mode it recentres the map,
    // announced like any other change.
    map->updateLocationData({{30.0, 120.0}, 10, rt::now()});
    loop.runUntilIdle();
    EXPECT_EQ(map->centerCoordinate(), (Coordinate{30.0, 120.0}));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "did"}));

    delegate->events.clear();
    ui::TouchSimulator finger(window);
    // A 100-point drag left with no vertical movement, so latitude must stay put.
    finger.pan({200, 400}, {100, 400});
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_GT(map->centerCoordinate().longitude, 120.0); // the finger went left: the map looks east
    EXPECT_NEAR(map->centerCoordinate().latitude, 30.0, 1e-9);

    svc::MapManager manager;
    std::string error;
    // An empty key fails to start and fills the error text.
    EXPECT_FALSE(manager.start("", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(manager.start("map-key"));
}

TEST_F(MapTest, TheUsersPositionIsDrawnAtItsFixWithItsAccuracyCircle) {
    // A bundle of our own with one picture for the mark.
    const std::string bundle = ui::Image::resourceDirectory();
    // A temporary bundle holds one 24-point red picture named "me".
    auto dir = std::filesystem::path(testing::TempDir()) / "map_bundle";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(ui::Image::solid(ui::Color::rgb255(200, 40, 40), {24, 24})->writePng((dir / "me.png").string()));
    ui::Image::setResourceDirectory(dir.string());
    // The named cache is cleared so no picture loaded earlier hides the new directory.
    ui::Image::clearNamedCache();

    auto me = map->userLocationView();
    auto circle = map->accuracyCircleView();
    map->setUserLocationImageName("me");
    map->setShowsUserLocation(true);
    map->layoutIfNeeded();
    // With showing on but no fix yet, the mark stays hidden.
    EXPECT_TRUE(me->isHidden()) << "nothing to draw before the first fix";

    const Coordinate fix{31.205, 121.495};
    struct Case {
        bool shows;
        bool circleOn;
        double accuracy;
        bool markShown;
        bool circleShown;
    } cases[] = {
        {true, true, 150, true, true},
        {true, false, 150, true, false},
        {true, true, 0, true, false}, // no accuracy, no circle
        {false, true, 150, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shows) + std::to_string(c.circleOn) + std::to_string(c.accuracy));
        map->setShowsUserLocation(c.shows);
        map->setShowsAccuracyCircle(c.circleOn);
        map->updateLocationData({fix, c.accuracy, rt::now()});
        map->layoutIfNeeded();
        EXPECT_EQ(!me->isHidden(), c.markShown);
        EXPECT_EQ(!circle->isHidden(), c.circleShown);
        if (!c.markShown)
            continue;
        ui::Point at = map->pointForCoordinate(fix);
        EXPECT_NEAR(me->center().x, at.x, 1e-6);
        EXPECT_NEAR(me->center().y, at.y, 1e-6);
        ASSERT_TRUE(me->image());
        EXPECT_EQ(me->image()->name(), "me");
        EXPECT_NEAR(me->frame().width(), 24, 1e-9);
        if (c.circleShown) {
            // The circle's radius is the accuracy in metres converted to points at the fix's
            // latitude.
            const double r = map->pointsForMeters(c.accuracy, fix.latitude);
            EXPECT_GT(r, 5);
            EXPECT_NEAR(circle->frame().width(), 2 * r, 1e-6);
            EXPECT_NEAR(circle->center().x, at.x, 1e-6);
            EXPECT_NEAR(circle->center().y, at.y, 1e-6);
        }
    }

    // Ground distance: at the equator one point is the circumference over the world's width in points.
    EXPECT_NEAR(map->pointsForMeters(40075016.686 / (256 * std::pow(2.0, 13.3)), 0), 1, 1e-9);
    // At latitude 60 the cosine is 0.5, so 100 metres cover twice the points they do at the
    // equator.
    EXPECT_NEAR(map->pointsForMeters(100, 60), 2 * map->pointsForMeters(100, 0), 1e-9);

    // The mark sits under the viewers' markers and moves with the map.
    map->setShowsUserLocation(true);
    map->setShowsAccuracyCircle(true);
    map->updateLocationData({fix, 800, rt::now()});
    map->addAnnotation(std::make_shared<Viewer>(fix.latitude + 0.002, fix.longitude, 1));
    // Panning checks that the mark moves with the map instead of staying at its old screen point.
    map->panBy(-40, 25);
    map->layoutIfNeeded();
    const auto& order = map->subviews();
    auto indexOf = [&](const ui::View* v) {
        return std::find_if(order.begin(), order.end(), [&](const auto& s) { return s.get() == v; }) - order.begin();
    };
    // Subview order goes circle, then mark, then the viewers' annotation views, so later views
    // draw on top.
    EXPECT_LT(indexOf(circle.get()), indexOf(me.get()));
    EXPECT_LT(indexOf(me.get()), indexOf(map->viewForAnnotation(map->annotations()[0].get()).get()));
    EXPECT_NEAR(me->center().x, map->pointForCoordinate(fix).x, 1e-6);
    EXPECT_NEAR(me->center().y, map->pointForCoordinate(fix).y, 1e-6);
    // Renders go under OMBRA_TEST_BINARY_DIR when set, otherwise under the working folder.
    const char* out = std::getenv("OMBRA_TEST_BINARY_DIR");
    EXPECT_TRUE(
        ui::render(*map, (std::filesystem::path(out ? out : ".") / "renders" / "map_user_position.png").string()));

    // A name the bundle does not have: a plain dot, still at the fix.
    map->setUserLocationImageName("no_such_picture");
    map->layoutIfNeeded();
    EXPECT_FALSE(me->image());
    EXPECT_FALSE(me->isHidden());
    // With no picture the mark falls back to a plain dot 16 points wide.
    EXPECT_NEAR(me->frame().width(), 16, 1e-9);
    EXPECT_NEAR(me->center().x, map->pointForCoordinate(fix).x, 1e-6);

    // The bundle directory and cache are put back so later tests load their own pictures.
    ui::Image::setResourceDirectory(bundle);
    ui::Image::clearNamedCache();
}

TEST_F(MapTest, FollowModeKeepsTheMapOnEachFixUntilAFingerMovesIt) {
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(svc::UserTrackingMode::Follow);
    for (Coordinate fix : {Coordinate{30.0, 120.0}, Coordinate{30.01, 120.02}}) {
        map->updateLocationData({fix, 10, rt::now()});
        loop.runUntilIdle();
        // Each fix in follow mode recentres the map exactly on it.
        EXPECT_EQ(map->centerCoordinate(), fix);
    }

    ui::TouchSimulator finger(window);
    finger.pan({200, 400}, {100, 300});
    loop.runUntilIdle();
    // A finger pan ends follow mode.
    EXPECT_EQ(map->userTrackingMode(), svc::UserTrackingMode::None);
    const Coordinate moved = map->centerCoordinate();
    map->updateLocationData({{30.05, 120.05}, 10, rt::now()});
    loop.runUntilIdle();
    EXPECT_EQ(map->centerCoordinate(), moved) << "the map stays where the finger left it";

    // Following again goes back to the last fix.
    map->setUserTrackingMode(svc::UserTrackingMode::Follow);
    // Turning follow back on recentres on the last fix, even one that arrived while following was
    // off.
    loop.runUntilIdle();
    EXPECT_EQ(map->centerCoordinate(), (Coordinate{30.05, 120.05}));
}

} // namespace
