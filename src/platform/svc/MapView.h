#pragma once

#include "platform/svc/LocationService.h"
#include "platform/svc/MapAnnotation.h"
#include "platform/svc/MapAnnotationView.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ConditionalPanGestureRecognizer;
class ImageView;
class PanGestureRecognizer;
} // namespace ui

namespace svc {

class MapView;

enum class UserTrackingMode { None, Follow, FollowWithHeading };

struct CoordinateRegion {
    Coordinate center;
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // Nothing: the map shows its own pin for the annotation.
    virtual std::shared_ptr<MapAnnotationView> viewForAnnotation(MapView&, const std::shared_ptr<MapAnnotation>&) {
        return nullptr;
    }
    virtual void didSelectAnnotationView(MapView&, MapAnnotationView&) {}
    virtual void didDeselectAnnotationView(MapView&, MapAnnotationView&) {}
    virtual void regionWillChangeAnimated(MapView&, bool animated) { (void)animated; }
    virtual void regionDidChangeAnimated(MapView&, bool animated) { (void)animated; }
};

// A map without tiles: a centre and a zoom level over the spherical Mercator plane (256 points of world at
// zoom 0, twice as many at each level), annotations shown by their views at their points, the user's
// position, and a finger that moves the map. Every move of the visible region is announced: will-change at
// once, did-change on the main queue afterwards. Main thread only.
class MapView : public ui::View {
public:
    static constexpr double kMinZoom = 3;
    static constexpr double kMaxZoom = 21;

    explicit MapView(const ui::Rect& frame);
    ~MapView() override;

    void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }

    Coordinate centerCoordinate() const { return center_; }
    void setCenterCoordinate(Coordinate center, bool animated);
    double zoomLevel() const { return zoom_; }
    // Kept within kMinZoom ... kMaxZoom.
    void setZoomLevel(double zoom);
    CoordinateRegion region() const;

    void addAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    std::shared_ptr<MapAnnotationView> viewForAnnotation(const MapAnnotation* annotation) const;
    std::shared_ptr<MapAnnotationView> dequeueReusableAnnotationView(const std::string& identifier);

    void selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;

    bool showsUserLocation() const { return showsUser_; }
    void setShowsUserLocation(bool on);
    UserTrackingMode userTrackingMode() const { return tracking_; }
    void setUserTrackingMode(UserTrackingMode mode);
    // How the user's position is drawn: the named image (a blue dot when there is none), with a circle of the
    // fix's accuracy around it when the circle is on.
    std::string userLocationImageName;
    bool showsAccuracyCircle = true;
    void setUserLocationImageName(std::string name);
    void setShowsAccuracyCircle(bool on);
    // A fix to show; in follow mode the map centres on it.
    void updateLocationData(const Location& location);
    const std::optional<Location>& userLocation() const { return userLocation_; }
    // The views that draw the user's position; hidden while the position is hidden or there is no fix yet.
    const std::shared_ptr<ui::ImageView>& userLocationView() const { return userMark_; }
    const std::shared_ptr<ui::View>& accuracyCircleView() const { return accuracyCircle_; }
    // Points on the map for a distance on the ground at a latitude, at the current zoom level.
    double pointsForMeters(double meters, double latitude) const;

    // The screen's appear and disappear, which the map follows (it stops reacting while away).
    void viewWillAppear() { active_ = true; }
    void viewWillDisappear() { active_ = false; }
    bool isActive() const { return active_; }

    ui::Point pointForCoordinate(Coordinate c) const;
    Coordinate coordinateForPoint(ui::Point p) const;
    // Moves the map as a finger dragging it by (dx, dy) points would.
    void panBy(double dx, double dy);

    void layoutSubviews() override;
    void willMoveToSuperview(ui::View* newSuperview) override;

private:
    friend class MapAnnotationView;
    void userSelected(MapAnnotationView& view);
    void regionWillChange(bool animated);
    void regionDidChange(bool animated);
    void placeView(MapAnnotationView& view) const;
    void installPan();
    void placeUserLocation();
    void followPan(ui::PanGestureRecognizer& pan);

    std::weak_ptr<MapViewDelegate> delegate_;
    Coordinate center_{39.915, 116.404};
    double zoom_ = 12;
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::map<const MapAnnotation*, std::shared_ptr<MapAnnotationView>> views_;
    std::map<std::string, std::vector<std::shared_ptr<MapAnnotationView>>> pool_;
    std::vector<std::shared_ptr<MapAnnotation>> selected_;
    bool showsUser_ = false;
    UserTrackingMode tracking_ = UserTrackingMode::None;
    std::optional<Location> userLocation_;
    std::shared_ptr<ui::View> accuracyCircle_;
    std::shared_ptr<ui::ImageView> userMark_;
    std::string shownImageName_;
    bool active_ = true;
    std::shared_ptr<ui::ConditionalPanGestureRecognizer> pan_;
    Coordinate panStart_;
};

} // namespace svc
