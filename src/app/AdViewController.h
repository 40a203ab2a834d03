#pragma once

#include "app/TabScreens.h"
#include "core/ui/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace net {
class HttpTask;
}
namespace rt {
class Timer;
}
namespace ui {
class Button;
class ImageOperation;
class ImageView;
class ScrollView;
} // namespace ui

struct BannerModel;
struct NotificationModel;
class MainTabBarController;

// The window's first root: the two guide pages on the first start of a build, otherwise the launch image and
// the server's advertisement with a skip countdown. It reports the client, fetches the remote configuration,
// and then hands over to the tab shell exactly once, opening a tapped advertisement or a notification that came
// in meanwhile. Main thread only.
class AdViewController : public BaseViewController {
public:
    static constexpr double kFallbackSeconds = 5.0;
    static constexpr double kTickSeconds = 1.0;
    static constexpr double kHandOverSeconds = 0.5;
    // The user defaults key that keeps the build whose guide pages were seen.
    static constexpr const char* kGuideVersionKey = "CFBundleVersion";
    static constexpr const char* kConfigurationFile = "app_configuration";

    static std::shared_ptr<AdViewController> create(TabScreens screens = TabScreens::standard());
    explicit AdViewController(TabScreens screens);
    ~AdViewController() override;

    void viewDidLoad() override;

    // Kept until the hand-over, replacing any kept one.
    void pushNotificationChannel(std::shared_ptr<NotificationModel> model);

    void postUserRecordData();
    void getConfiguration();
    void getADImgData();
    void showAdDetail();
    void hiddenAdImage();
    void jumpAdView();
    // The hand-over to the tab shell; open: open the advertisement after it. Only the first call acts.
    void removeAdImage(bool open);

    // What the screen shows, for the touches and checks of tests and the tour.
    const std::shared_ptr<ui::ImageView>& adImageView() const { return adImageView_; }
    const std::shared_ptr<ui::ImageView>& launchImageView() const { return launchImageView_; }
    const std::shared_ptr<ui::ScrollView>& guideView() const { return guideView_; }
    const std::shared_ptr<ui::Button>& enterButton() const { return enterButton_; }
    const std::shared_ptr<ui::Button>& timeBtn() const { return timeBtn_; }
    const std::shared_ptr<BannerModel>& advmodel() const { return advmodel_; }
    const std::shared_ptr<NotificationModel>& notificationdata() const { return notificationdata_; }
    bool handedOver() const { return handedOver_; }

    // The launch image for a screen of this many pixels; empty when there is none for it.
    static std::string launchImageName(double pixelWidth, double pixelHeight);

private:
    void buildAdvertisementMode();
    void buildGuideMode();
    void showAdvertisement(std::shared_ptr<ui::Image> picture);
    // A tapped advertisement (banner), else a kept notification, is opened by the new root.
    static void finishHandOver(MainTabBarController& shell, const std::shared_ptr<BannerModel>& banner,
                               const std::shared_ptr<NotificationModel>& kept);

    TabScreens screens_;
    std::shared_ptr<ui::ImageView> adImageView_;
    std::shared_ptr<ui::ImageView> launchImageView_;
    std::shared_ptr<ui::ScrollView> guideView_;
    std::shared_ptr<ui::Button> enterButton_;
    std::shared_ptr<BannerModel> advmodel_;
    std::shared_ptr<NotificationModel> notificationdata_;
    std::unique_ptr<rt::Timer> timer_;
    std::shared_ptr<ui::Button> timeBtn_;
    int64_t sendCount_ = 0;
    std::shared_ptr<net::HttpTask> request_;
    std::shared_ptr<ui::ImageOperation> download_;
    bool handedOver_ = false;
};
