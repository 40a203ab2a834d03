/*
 * Runs the nearby-viewers map screen. viewDidLoad builds the map and its controls and starts
 * locating. The first fix asks the server for viewers around the device, and later map moves ask
 * around the map's centre. Replies are parsed off the main thread and applied on it, and a serial
 * number lets only the newest request's reply replace the markers.
 */
#include "nearby/NearbyViewController.h"

#include "core/net/OrvRequestService.h"
#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "nearby/BasicMapAnnotation.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/svc/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"
#include "player/PlayViewController.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// Looks up a key without throwing. A non-object or a missing key yields a static null value, so
// lookups chain, as member(member(configuration, "map"), "proportion"). The returned reference
// stays valid for the program's life.
const rt::Json& member(const rt::Json& object, const char* key) {
    static const rt::Json none;
    if (!object.is_object())
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

} // namespace

std::shared_ptr<NearbyViewController> NearbyViewController::create() {
    return std::make_shared<NearbyViewController>();
}

// Needs the controller to be owned by a shared_ptr, as create() makes it; otherwise
// shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<NearbyViewController> NearbyViewController::self() {
    return std::static_pointer_cast<NearbyViewController>(shared_from_this());
}

void NearbyViewController::loadView() {
    mapView_ = std::make_shared<svc::MapView>(ui::Screen::bounds());
    setView(mapView_);
}

void NearbyViewController::viewDidLoad() {
    // The map keeps its own ground colour under the base screen's grey.
    const ui::Color ground = mapView_->backgroundColor();
    BaseViewController::viewDidLoad();
    mapView_->setBackgroundColor(ground);
    setNavigationTitle(kTitle);

    zoomLevel_ = kDefaultZoomLevel;
    std::string scanPicture;
    if (auto configuration = Utils::getLocalFileCache(kConfigurationCache)) {
        // A "map" that is not a dictionary counts as none; one without "proportion" keeps the default zoom.
        const rt::Json& map = member(*configuration, "map");
        double proportion = 0;
        // The assignment happens only when convert reports success, and the double is narrowed to
        // float.
        if (map.is_object() && ModelMapper::convert(member(map, "proportion"), proportion))
            zoomLevel_ = float(proportion);
        ModelMapper::convert(member(map, "scan_picurl"), scanPicture);
    }

    auto root = mapView_;
    // Sizes are scaled against a 320-point-wide layout. On a 375-point screen u is about 1.17, so
    // the scan picture is about 117 by 117.
    const double u = ui::Screen::bounds().width() / 320;
    // With no scan picture URL from the cache, scanImageView_ stays null.
    if (!scanPicture.empty()) {
        scanImageView_ = std::make_shared<ui::ImageView>();
        root->addSubview(scanImageView_);
        scanImageView_->makeConstraints([&](ui::ConstraintMaker& make) {
            make.left().bottom().equalTo(root);
            make.size().equalTo(ui::Size{100 * u, 100 * u});
        });
        ui::WebImage::setImage(scanImageView_, scanPicture, nullptr);
    }

    locateButton_ = ui::Button::create(ui::ButtonType::Custom);
    locateButton_->setImage(ui::Image::named("home_dw"), ui::StateNormal);
    locateButton_->setBackgroundColor(ui::Color::fromHex("#2f90e6", 0.6));
    locateButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { backLocation(); }, ui::TouchUpInside);
    root->addSubview(locateButton_);
    locateButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.right().bottom().equalTo(root);
        make.size().equalTo(ui::Size{50, 50});
    });

    // Locating starts only here and in backLocation. didUpdateUserLocation stops it after one fix,
    // so later fixes need the locate button.
    locService_ = svc::LocationService::create();
    locService_->start();
    showUserFollowing();
    mapView_->setZoomLevel(zoomLevel_);
    mapView_->setUserLocationImageName("user_header");
    mapView_->setShowsAccuracyCircle(false);
}

void NearbyViewController::showUserFollowing() {
    mapView_->setShowsUserLocation(false);
    mapView_->setUserTrackingMode(svc::UserTrackingMode::Follow);
    mapView_->setShowsUserLocation(true);
}

void NearbyViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    mapView_->viewWillAppear();
    // Both delegates are set on each appearance and cleared in viewWillDisappear, so map moves and
    // fixes reach the controller only while it is visible.
    mapView_->setDelegate(std::weak_ptr<svc::MapViewDelegate>(self()));
    locService_->setDelegate(std::weak_ptr<svc::LocationServiceDelegate>(self()));
    // The map needs its pans: no back swipe here, the back button stays.
    if (auto nav = navigationController()) {
        navigation_ = nav;
        nav->setFullScreenPopGestureEnabled(false);
    }
    setInteractivePopDisabled(true);
}

void NearbyViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    mapView_->viewWillDisappear();
    mapView_->setDelegate({});
    locService_->stop();
    locService_->setDelegate({});
    if (auto nav = navigation_.lock())
        nav->setFullScreenPopGestureEnabled(true);
}

void NearbyViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // request_ holds only the newest request, so this cancels that one. An older one still running
    // is left to the serial check in applyViewers.
    if (request_)
        request_->cancel();
}

void NearbyViewController::getNearbyUserData(double lat, double lng) {
    // If calls 1 and 2 are both in flight, requestSerial_ is 2, so reply 1 is discarded even when
    // it arrives last.
    const uint64_t serial = ++requestSerial_;
    // The server takes longitude as user_gps_x and latitude as user_gps_y, each as six-decimal
    // text: 116.4 becomes "116.400000".
    rt::Json params = {{"user_gps_x", fmt::format("{:f}", lng)}, {"user_gps_y", fmt::format("{:f}", lat)}};
    auto me = self();
    request_ = OrvRequestService::requestWithCommand(
        "get_user_watching", params,
        rt::weakCallback(me, [serial](auto screen, const rt::Json& reply) { screen->applyViewers(reply, serial); }),
        [](const OrvRequestError&) {}); // a failed or cancelled request leaves the markers as they are
}

void NearbyViewController::applyViewers(const rt::Json& reply, uint64_t serial) {
    std::weak_ptr<NearbyViewController> weak = self();
    // The list is built on the global queue, and only the marker swap runs on the main loop. The
    // weak reference lets the screen go away meanwhile.
    rt::postToGlobal([weak, reply, serial] {
        std::vector<std::shared_ptr<svc::MapAnnotation>> annotations;
        const rt::Json& data = member(reply, "data");
        if (data.is_array())
            for (const auto& user : ModelMapper::makeList<MapUserModel>(data)) {
                // A viewer not on the globe is left off the map rather than put on its edge.
                auto within = [](double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
                // The limits are inclusive. A viewer at x 200 or with a NaN latitude is skipped,
                // while one at x 180, y -90 is kept. The annotation takes latitude first, so y
                // goes before x.
                if (within(user.user_gps_x, 180) && within(user.user_gps_y, 90))
                    annotations.push_back(std::make_shared<BasicMapAnnotation>(user.user_gps_y, user.user_gps_x, user));
            }
        rt::postToMain([weak, annotations = std::move(annotations), serial] {
            auto screen = weak.lock();
            // An empty list keeps the markers, and a reply overtaken by a newer request changes nothing.
            if (!screen || annotations.empty() || serial != screen->requestSerial_)
                return;
            // Every marker on the map is removed before the new set is added, not only those from
            // earlier replies.
            auto old = screen->mapView_->annotations();
            screen->mapView_->removeAnnotations(old);
            screen->mapView_->addAnnotations(annotations);
        });
    });
}

void NearbyViewController::backLocation() {
    locService_->start();
    showUserFollowing();
}

std::shared_ptr<svc::MapAnnotationView>
NearbyViewController::viewForAnnotation(svc::MapView&, const std::shared_ptr<svc::MapAnnotation>& annotation) {
    auto marker = std::dynamic_pointer_cast<BasicMapAnnotation>(annotation);
    if (!marker)
        return nullptr;
    auto view = std::make_shared<svc::PinAnnotationView>(annotation, kAnnotationId);
    view->animatesDrop = false;
    view->draggable = false;
    view->canShowCallout = false;
    // The pin's own image and subviews are cleared, so only the balloon and icon added below show.
    view->setImage(nullptr);
    view->calloutOffset = {0, 5};
    const auto subviews = view->subviews();
    for (const auto& sub : subviews)
        sub->removeFromSuperview();

    const double u = ui::Screen::bounds().width() / 320;
    // The icon side s is the screen width over 17.777778, rounded through float. On a 320-point
    // screen s is 18 and u is 1.
    const double s = double(float(ui::Screen::bounds().width() / 17.777778f));
    double x = 0, y = 0;
    // A balloon is drawn only when the entry carried channel_name. The icon then sits under it,
    // centred and moved 3 points left.
    if (marker->userdata.channel_name) {
        auto balloon = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 54 * u, 26 * u));
        auto art = ui::Image::named("balloon");
        balloon->setImage(art ? art->resizableImage({5, 5, 10, 10}) : nullptr);
        auto label = BaseLabel::create(ui::Rect(0, 0, 54 * u, 26 * u - 6));
        label->setText(*marker->userdata.channel_name);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::named("Helvetica", 10));
        balloon->addSubview(label);
        view->addSubview(balloon);
        // At u = 1: x = (54 - 18) / 2 - 3 = 15 and y = 26. The icon therefore ends at 26 + 18 =
        // 44, the frame height used below.
        x = (54 * u - s) / 2 - 3;
        y = 26 * u;
    }
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(x, y, s, s));
    icon->setImage(ui::Image::named("ombra_header"));
    view->addSubview(icon);
    // x stays 0 without a balloon, so this test chooses between the balloon-and-icon frame and one
    // the size of the icon alone.
    view->setFrame(x > 0 ? ui::Rect(0, 0, 54 * u, 44 * u) : ui::Rect(0, 0, s, s));
    return view;
}

void NearbyViewController::didSelectAnnotationView(svc::MapView& map, svc::MapAnnotationView& view) {
    auto annotation = view.annotation();
    // Deselected at once, so the marker does not stay selected whether or not a player opens.
    map.deselectAnnotation(annotation, false);
    auto marker = std::dynamic_pointer_cast<BasicMapAnnotation>(annotation);
    // A channel_id of 0 or below leaves nothing to play.
    if (!marker || marker->userdata.channel_id <= 0)
        return;
    presentViewController(PlayViewController::create(marker->userdata.channel_id, 0), false);
}

void NearbyViewController::regionDidChangeAnimated(svc::MapView& map, bool) {
    // Map moves send no request until the location service has a user location.
    if (!locService_ || !locService_->userLocation())
        return;
    if (request_)
        request_->cancel();
    auto center = map.centerCoordinate();
    getNearbyUserData(center.latitude, center.longitude);
}

void NearbyViewController::didUpdateUserLocation(const svc::Location& location) {
    // Stopping right after one fix gives a single fix per start. From then on the map's centre
    // drives every request.
    mapView_->updateLocationData(location);
    locService_->stop();
    getNearbyUserData(location.coordinate.latitude, location.coordinate.longitude);
}

void NearbyViewController::didStopLocating() {
    mapView_->setZoomLevel(zoomLevel_);
}

void NearbyViewController::didFailToLocate(const std::string&) {
    auto alert = ui::AlertView::create(kAlertTitle, kAlertMessage);
    alert->addButton("取消", ui::AlertButtonType::Default);
    alert->addButton("设置", ui::AlertButtonType::Destructive, [](ui::AlertView& shown) {
        shown.dismiss(false);
        auto& app = svc::Application::shared();
        if (app.canOpenURL(svc::Application::kOpenSettingsURLString))
            app.openURL(svc::Application::kOpenSettingsURLString);
    });
    alert->transitionStyle = ui::AlertTransitionStyle::DropDown;
    alert->backgroundStyle = ui::AlertBackgroundStyle::Solid;
    alert->show();
}
