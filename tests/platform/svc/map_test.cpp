#include "SvcFixture.h"

#include "platform/svc/MapManager.h"
#include "platform/svc/MapView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {

using svc::Coordinate;
using svc::MapView;

class Viewer : public svc::MapAnnotation {
public:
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
        if (!std::dynamic_pointer_cast<Viewer>(a))
            return nullptr;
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
    EXPECT_NEAR(mid.x, 187.5, 1e-6);
    EXPECT_NEAR(mid.y, 333.5, 1e-6);
    ui::Point east = map->pointForCoordinate({31.2, 121.51});
    ui::Point north = map->pointForCoordinate({31.21, 121.5});
    EXPECT_GT(east.x, mid.x);
    EXPECT_LT(north.y, mid.y);
    double near = east.x - mid.x;
    map->setZoomLevel(14.3);
    EXPECT_NEAR(map->pointForCoordinate({31.2, 121.51}).x - 187.5, 2 * near, 1e-6);
    auto back = map->coordinateForPoint({100, 200});
    ui::Point again = map->pointForCoordinate(back);
    EXPECT_NEAR(again.x, 100, 1e-6);
    EXPECT_NEAR(again.y, 200, 1e-6);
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
    EXPECT_NEAR(view->center().x, p.x, 1e-6);

    ui::TouchSimulator finger(window);
    finger.tap(view);
    finger.tap(view);
    EXPECT_EQ(delegate->selections, 2); // deselected at once, so tapped again
    EXPECT_TRUE(map->selectedAnnotations().empty());

    map->removeAnnotations(map->annotations());
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_EQ(view->superview(), nullptr);
    map->addAnnotation(std::make_shared<Viewer>(31.3, 121.6, 3));
    EXPECT_EQ(map->viewForAnnotation(map->annotations()[0].get()), view); // reused
}

TEST_F(MapTest, RegionChangesAreAnnouncedForCodeTheFixAndTheFinger) {
    map->setCenterCoordinate({31.25, 121.45}, true);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will"}));
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "did"}));

    delegate->events.clear();
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(svc::UserTrackingMode::Follow);
    map->updateLocationData({{30.0, 120.0}, 10, rt::now()});
    loop.runUntilIdle();
    EXPECT_EQ(map->centerCoordinate(), (Coordinate{30.0, 120.0}));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "did"}));

    delegate->events.clear();
    ui::TouchSimulator finger(window);
    finger.pan({200, 400}, {100, 400});
    loop.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_GT(map->centerCoordinate().longitude, 120.0); // the finger went left: the map looks east
    EXPECT_NEAR(map->centerCoordinate().latitude, 30.0, 1e-9);

    svc::MapManager manager;
    std::string error;
    EXPECT_FALSE(manager.start("", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(manager.start("map-key"));
}

} // namespace
