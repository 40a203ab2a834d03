#pragma once

#include "core/ui/BaseViewController.h"
#include "platform/rt/Json.h"
#include "platform/svc/LocationService.h"
#include "platform/svc/MapView.h"

#include <cstdint>
#include <memory>

class BasicMapAnnotation;
namespace net {
class HttpTask;
}
namespace ui {
class Button;
class ImageView;
class NavigationController;
} // namespace ui

// Who is watching nearby: a map of the viewers around the device's position, each a small marker with the
// channel's name in a balloon; a tap on a marker plays that channel. One location fix asks the server, and
// every move of the map asks again around its centre, cancelling the request before it.
class NearbyViewController : public BaseViewController,
                             public svc::MapViewDelegate,
                             public svc::LocationServiceDelegate {
public:
    static constexpr const char* kTitle = "谁在看";
    static constexpr const char* kConfigurationCache = "app_configuration";
    static constexpr float kDefaultZoomLevel = 13.3f;
    static constexpr const char* kAnnotationId = "myAnnotation";
    static constexpr const char* kAlertTitle = "定位服务未开启";
    static constexpr const char* kAlertMessage =
        "请到手机系统的[设置]->[隐私]->[定位服务]中打开定位服务，并允许OmbraTV使用定位服务。";

    static std::shared_ptr<NearbyViewController> create();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getNearbyUserData(double lat, double lng);
    void backLocation();

    std::shared_ptr<svc::MapAnnotationView> viewForAnnotation(svc::MapView& map,
                                                              const std::shared_ptr<svc::MapAnnotation>& a) override;
    void didSelectAnnotationView(svc::MapView& map, svc::MapAnnotationView& view) override;
    void regionDidChangeAnimated(svc::MapView& map, bool animated) override;
    void didUpdateUserLocation(const svc::Location& location) override;
    void didStopLocating() override;
    void didFailToLocate(const std::string& error) override;

    const std::shared_ptr<svc::MapView>& mapView() const { return mapView_; }
    const std::shared_ptr<svc::LocationService>& locService() const { return locService_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }
    float zoomLevel() const { return zoomLevel_; }
    const std::shared_ptr<ui::Button>& locateButton() const { return locateButton_; }
    const std::shared_ptr<ui::ImageView>& scanImageView() const { return scanImageView_; }

private:
    std::shared_ptr<NearbyViewController> self();
    void showUserFollowing();
    void applyViewers(const rt::Json& reply, uint64_t serial);

    std::shared_ptr<svc::MapView> mapView_;
    // The stack whose back swipe this screen turned off; it may have let the screen go by the time it leaves.
    std::weak_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<svc::LocationService> locService_;
    std::shared_ptr<net::HttpTask> request_;
    float zoomLevel_ = kDefaultZoomLevel;
    std::shared_ptr<ui::Button> locateButton_;
    std::shared_ptr<ui::ImageView> scanImageView_;
    // Counts the requests: only the newest one's reply may change the markers.
    uint64_t requestSerial_ = 0;
};
