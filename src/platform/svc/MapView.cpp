/*
 * Draws a map without tiles by projecting coordinates to spherical Mercator world points at the
 * current zoom and offsetting them so center_ falls in the middle of the view. Centre and zoom
 * changes go through regionWillChange and regionDidChange, which bracket each move with delegate
 * calls and request a layout. layoutSubviews then places the user's mark, its accuracy circle and
 * every annotation view. Annotation views live in views_, keyed by the annotation's address, and
 * go to pool_ under their reuse identifier when removed, for dequeueReusableAnnotationView to hand
 * out again.
 */
#include "platform/svc/MapView.h"

#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConditionalPanGestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>

namespace svc {

namespace {
// Latitude limit of the square Mercator world; centres and projected points are held within it.
constexpr double kMaxLatitude = 85.05112878;
constexpr double kEarthCircumference = 40075016.686; // metres at the equator
constexpr double kDotSize = 16;                      // the plain mark when there is no image

// Width and height of the world in points: 256 at zoom 0, doubling per level, so zoom 12 gives 256
// × 4096 = 1,048,576.
double worldSize(double zoom) {
    return 256.0 * std::pow(2.0, zoom);
}

// Spherical Mercator: world points at a zoom level, origin at 180 W, 85 N. A coordinate off the globe is
// brought onto its edge (one that is not a number, to 0): a point far outside the world would spoil the drawing.
ui::Point project(Coordinate c, double zoom) {
    auto onGlobe = [](double v, double limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; };
    double lat = onGlobe(c.latitude, kMaxLatitude) * M_PI / 180;
    double lon = onGlobe(c.longitude, 180);
    double w = worldSize(zoom);
    // Example: longitude 0 and latitude 0 give x = 180/360 × w = w/2 and, since log(tan 0 + 1/cos
    // 0) = log 1 = 0, y = w/2, the middle of the world.
    return {(lon + 180) / 360 * w, (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * w};
}

// Inverse of project, without its clamping: x maps back linearly to longitude, and y goes through
// n = π − 2πy/w and latitude = atan(sinh n), so y = w/2 gives latitude 0.
Coordinate unproject(ui::Point p, double zoom) {
    double w = worldSize(zoom);
    double lon = p.x / w * 360 - 180;
    double n = M_PI - 2 * M_PI * p.y / w;
    double lat = 180 / M_PI * std::atan(std::sinh(n));
    return {lat, lon};
}
} // namespace

MapView::MapView(const ui::Rect& frame) : ui::View(frame) {
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::rgb255(233, 229, 220));

    accuracyCircle_ = std::make_shared<ui::View>();
    accuracyCircle_->setBackgroundColor(ui::Color::rgb255(47, 144, 230).withAlpha(0.15));
    accuracyCircle_->setBorderColor(ui::Color::rgb255(47, 144, 230).withAlpha(0.5));
    accuracyCircle_->setBorderWidth(1);
    accuracyCircle_->setUserInteractionEnabled(false);
    accuracyCircle_->setHidden(true);
    userMark_ = std::make_shared<ui::ImageView>();
    userMark_->setUserInteractionEnabled(false);
    userMark_->setHidden(true);
}

MapView::~MapView() {
    // Clears each annotation view's back pointer so a view that outlives the map no longer refers
    // to it.
    for (auto& [a, v] : views_)
        v->map_ = nullptr;
}

// Region.

ui::Point MapView::pointForCoordinate(Coordinate c) const {
    // Both points are world points at the same zoom, so their difference is the offset from the
    // view's middle; a coordinate equal to center_ lands at (width/2, height/2).
    ui::Point p = project(c, zoom_), mid = project(center_, zoom_);
    return {p.x - mid.x + width() / 2, p.y - mid.y + height() / 2};
}

Coordinate MapView::coordinateForPoint(ui::Point p) const {
    ui::Point mid = project(center_, zoom_);
    return unproject({p.x - width() / 2 + mid.x, p.y - height() / 2 + mid.y}, zoom_);
}

CoordinateRegion MapView::region() const {
    // Measured between the top-left and bottom-right corners; y grows southward, so top minus
    // bottom gives a positive latitude delta.
    Coordinate topLeft = coordinateForPoint({0, 0}), bottomRight = coordinateForPoint({width(), height()});
    return {center_, topLeft.latitude - bottomRight.latitude, bottomRight.longitude - topLeft.longitude};
}

void MapView::regionWillChange(bool animated) {
    // Sent synchronously before the state changes, so the delegate still sees the old region.
    if (auto d = delegate_.lock())
        d->regionWillChangeAnimated(*this, animated);
}

void MapView::regionDidChange(bool animated) {
    // Layout is requested at once, while the delegate hears of the change only on a later turn of
    // the main queue.
    setNeedsLayout();
    rt::postToMain(rt::weakCallback(this, [animated](auto self) {
        if (auto d = self->delegate_.lock())
            d->regionDidChangeAnimated(*self, animated);
    }));
}

void MapView::setCenterCoordinate(Coordinate center, bool animated) {
    // Only latitude is clamped here; longitude is clamped by project when drawing. An unchanged
    // centre sends no notifications.
    center.latitude = std::clamp(center.latitude, -kMaxLatitude, kMaxLatitude);
    if (center == center_)
        return;
    regionWillChange(animated);
    center_ = center;
    regionDidChange(animated);
}

void MapView::setZoomLevel(double zoom) {
    // Example: 25 becomes 21 and 1 becomes 3; if the clamped value equals the current zoom,
    // nothing is announced.
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_)
        return;
    regionWillChange(false);
    zoom_ = zoom;
    regionDidChange(false);
}

void MapView::panBy(double dx, double dy) {
    // The centre moves opposite to the drag: dragging right by 10 points moves the centre's world
    // point 10 points left, so the content follows the finger.
    ui::Point mid = project(center_, zoom_);
    setCenterCoordinate(unproject({mid.x - dx, mid.y - dy}, zoom_), false);
}

void MapView::willMoveToSuperview(ui::View* newSuperview) {
    ui::View::willMoveToSuperview(newSuperview);
    installPan();
}

void MapView::installPan() {
    // Skipped when a recogniser already exists, or while no shared pointer owns the view, since
    // the target needs a weak reference from sharedView(); the next move to a superview tries
    // again.
    if (pan_ || weak_from_this().expired())
        return;
    // The predicate accepts every touch, so any pan moves the map.
    pan_ = ui::ConditionalPanGestureRecognizer::create([](ui::Point, ui::Point) { return true; });
    std::weak_ptr<ui::View> weak = sharedView();
    pan_->addTarget([weak](ui::GestureRecognizer& r) {
        auto self = std::static_pointer_cast<MapView>(weak.lock());
        if (self)
            self->followPan(static_cast<ui::PanGestureRecognizer&>(r));
    });
    addGestureRecognizer(pan_);
}

void MapView::followPan(ui::PanGestureRecognizer& pan) {
    // The translation is cumulative since the gesture began, so each step recomputes the centre
    // from panStart_ instead of adding to the current centre.
    ui::Point t = pan.translationInView(nullptr);
    auto moved = [&] {
        ui::Point start = project(panStart_, zoom_);
        return unproject({start.x - t.x, start.y - t.y}, zoom_);
    };
    switch (pan.state()) {
    case ui::GestureState::Began:
        // A finger that moves the map takes it off the user's position.
        tracking_ = UserTrackingMode::None;
        // panStart_ must be set before moved() is first called, since every later state measures
        // from it.
        panStart_ = center_;
        regionWillChange(false);
        center_ = moved();
        setNeedsLayout();
        break;
    case ui::GestureState::Changed:
        // Intermediate moves only relayout; the delegate gets one will-change at Began and one
        // did-change at the end.
        center_ = moved();
        setNeedsLayout();
        break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        center_ = moved();
        regionDidChange(false);
        break;
    default:
        break;
    }
}

// Annotations.

std::shared_ptr<MapAnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    // operator[] creates an empty pool for an unknown identifier; views come back last in, first
    // out.
    auto& pool = pool_[identifier];
    if (pool.empty())
        return nullptr;
    auto v = pool.back();
    pool.pop_back();
    return v;
}

void MapView::placeView(MapAnnotationView& view) const {
    if (!view.annotation_)
        return;
    // Centres the view on its annotation's point, shifted by centerOffset: a 16×24 view at point
    // (100, 200) with no offset gets frame origin (92, 188).
    ui::Point p = pointForCoordinate(view.annotation_->coordinate());
    ui::Size s = view.frame().size;
    view.setFrame(
        {p.x - s.width / 2 + view.centerOffset.x, p.y - s.height / 2 + view.centerOffset.y, s.width, s.height});
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    // Null annotations and annotations that already have a view, compared by address, are ignored.
    if (!annotation || views_.count(annotation.get()))
        return;
    annotations_.push_back(annotation);
    std::shared_ptr<MapAnnotationView> view;
    if (auto d = delegate_.lock())
        view = d->viewForAnnotation(*this, annotation);
    // With no delegate, or when it returns nothing, a 16×24 red pin view is made.
    if (!view) {
        view = std::make_shared<PinAnnotationView>(annotation, "pin");
        view->setSize({16, 24});
        view->setBackgroundColor(ui::Color::red());
    }
    view->setAnnotation(annotation);
    view->map_ = this;
    views_[annotation.get()] = view;
    placeView(*view);
    // A map not yet owned by a shared pointer leaves the view unattached; layoutSubviews adds
    // every annotation view that is not yet its subview.
    if (!weak_from_this().expired())
        addSubview(view);
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (auto& a : annotations)
        addAnnotation(a);
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    if (!annotation)
        return;
    // Dropped from the selection silently: the delegate gets no deselect call for a removed
    // annotation.
    std::erase(selected_, annotation);
    auto it = views_.find(annotation.get());
    if (it != views_.end()) {
        auto view = it->second;
        views_.erase(it);
        view->removeFromSuperview();
        view->map_ = nullptr;
        // Unselected and detached before pooling, so a dequeued view starts clean; views with an
        // empty reuse identifier are not pooled.
        view->setSelected(false);
        if (!view->reuseIdentifier().empty())
            pool_[view->reuseIdentifier()].push_back(view);
    }
    std::erase(annotations_, annotation);
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    auto copy = annotations; // the caller may pass annotations() itself
    for (auto& a : copy)
        removeAnnotation(a);
}

std::shared_ptr<MapAnnotationView> MapView::viewForAnnotation(const MapAnnotation* annotation) const {
    auto it = views_.find(annotation);
    return it == views_.end() ? nullptr : it->second;
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
    auto view = viewForAnnotation(annotation.get());
    if (!view)
        return;
    // Iterates a copy because deselectAnnotation erases from selected_; this keeps at most one
    // annotation selected.
    for (auto& other : std::vector<std::shared_ptr<MapAnnotation>>(selected_))
        if (other != annotation)
            deselectAnnotation(other, animated);
    // Reselecting an already selected annotation adds no duplicate, but still calls setSelected
    // and the delegate again.
    if (std::find(selected_.begin(), selected_.end(), annotation) == selected_.end())
        selected_.push_back(annotation);
    view->setSelected(true, animated);
    if (auto d = delegate_.lock())
        d->didSelectAnnotationView(*this, *view);
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
    auto it = std::find(selected_.begin(), selected_.end(), annotation);
    // An annotation without a view is dropped from the selection without any delegate call.
    if (it == selected_.end())
        return;
    selected_.erase(it);
    auto view = viewForAnnotation(annotation.get());
    if (!view)
        return;
    view->setSelected(false, animated);
    if (auto d = delegate_.lock())
        d->didDeselectAnnotationView(*this, *view);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
    return selected_;
}

void MapView::userSelected(MapAnnotationView& view) {
    // Called by MapAnnotationView, a friend; selection from the user is always animated.
    if (view.annotation_)
        selectAnnotation(view.annotation_, true);
}

// The user's position.

void MapView::setShowsUserLocation(bool on) {
    showsUser_ = on;
    setNeedsLayout();
}

void MapView::setUserTrackingMode(UserTrackingMode mode) {
    tracking_ = mode;
    // Starting to follow centres at once, animated, on the last fix if there is one; turning
    // tracking off leaves the centre where it is.
    if (mode != UserTrackingMode::None && userLocation_)
        setCenterCoordinate(userLocation_->coordinate, true);
}

void MapView::updateLocationData(const Location& location) {
    userLocation_ = location;
    // The map follows only while the position is also shown; a pan sets tracking to None, so later
    // fixes stop moving the map.
    if (tracking_ != UserTrackingMode::None && showsUser_)
        setCenterCoordinate(location.coordinate, true);
    setNeedsLayout();
}

void MapView::setUserLocationImageName(std::string name) {
    userLocationImageName = std::move(name);
    setNeedsLayout();
}

void MapView::setShowsAccuracyCircle(bool on) {
    showsAccuracyCircle = on;
    setNeedsLayout();
}

double MapView::pointsForMeters(double meters, double latitude) const {
    // Ground distance per point shrinks with cos(latitude). Example: at the equator and zoom 12 a
    // point covers 40,075,016.686 / 1,048,576 ≈ 38.2 m, so 100 m is about 2.6 points.
    double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * M_PI / 180;
    double metersPerPoint = kEarthCircumference * std::cos(lat) / worldSize(zoom_);
    return meters / metersPerPoint;
}

void MapView::placeUserLocation() {
    const bool shown = showsUser_ && userLocation_;
    userMark_->setHidden(!shown);
    // The circle also needs the setting on and a positive accuracy; a zero or negative accuracy
    // hides it.
    accuracyCircle_->setHidden(!shown || !showsAccuracyCircle || userLocation_->horizontalAccuracy <= 0);
    if (!shown)
        return;
    // Under the annotations: the viewers' markers stay tappable over the user's own.
    if (accuracyCircle_->superview().get() != this)
        insertSubview(accuracyCircle_, 0);
    if (userMark_->superview().get() != this)
        insertSubviewAbove(userMark_, accuracyCircle_.get());

    const ui::Point at = pointForCoordinate(userLocation_->coordinate);
    // The image is looked up again only when the name changed or the mark has no image; an empty
    // name or an image not found gives the plain dot.
    if (shownImageName_ != userLocationImageName || !userMark_->image()) {
        shownImageName_ = userLocationImageName;
        auto image = userLocationImageName.empty() ? nullptr : ui::Image::named(userLocationImageName);
        userMark_->setImage(image);
        if (image) {
            userMark_->setSize(image->size());
            userMark_->setBackgroundColor(ui::Color::clear());
            userMark_->setCornerRadius(0);
            userMark_->setBorderWidth(0);
        } else {
            userMark_->setSize({kDotSize, kDotSize});
            userMark_->setBackgroundColor(ui::Color::rgb255(47, 144, 230));
            userMark_->setCornerRadius(kDotSize / 2);
            userMark_->setBorderColor(ui::Color::white());
            userMark_->setBorderWidth(2);
        }
    }
    userMark_->setCenter(at);
    const double r = pointsForMeters(userLocation_->horizontalAccuracy, userLocation_->coordinate.latitude);
    // With r = 10 the circle gets a 20×20 frame at (x − 10, y − 10), and the corner radius of r
    // rounds it into a circle.
    accuracyCircle_->setFrame({at.x - r, at.y - r, 2 * r, 2 * r});
    accuracyCircle_->setCornerRadius(r);
}

void MapView::layoutSubviews() {
    placeUserLocation();
    for (auto& [a, v] : views_) {
        // Adds views removed from the hierarchy elsewhere, and views added before the map was
        // owned by a shared pointer.
        if (v->superview().get() != this)
            addSubview(v);
        placeView(*v);
    }
}

} // namespace svc
