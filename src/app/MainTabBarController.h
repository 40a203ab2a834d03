#pragma once

#include "app/TabScreens.h"
#include "platform/svc/LocationService.h"
#include "platform/ui/TabBarController.h"

#include <cstdint>
#include <memory>
#include <string>

struct AppInfoModel;
struct BannerModel;
struct NotificationModel;

// The window's root after the launch screen: four navigation stacks (home, channels, programme lists, personal),
// one upgrade check, one location report, and the opening of what a notification, a reminder or a tapped
// advertisement points to. Portrait only. Main thread only.
class MainTabBarController : public ui::TabBarController, public svc::LocationServiceDelegate {
public:
    static constexpr const char* kUpgradeTitle = "软件更新提示";
    static constexpr const char* kUpgradeCancel = "取消";
    static constexpr const char* kUpgradeDownload = "下载更新";
    static constexpr const char* kReminderTitle = "预约提示";
    static constexpr const char* kReminderOk = "我知道了";
    static constexpr const char* kReminderCancel = "取消";
    static constexpr const char* kReminderGo = "去看看";

    static std::shared_ptr<MainTabBarController> create(TabScreens screens = TabScreens::standard());
    explicit MainTabBarController(TabScreens screens);
    ~MainTabBarController() override;

    void viewDidLoad() override;

    // Titles the screen, gives it its tab item and puts it, inside a new navigation stack, after the others.
    void addChildVc(std::shared_ptr<ui::ViewController> screen, const std::string& title, const std::string& image,
                    const std::string& selectedImage);

    void post_upgrade();
    // The alert for a newer version, when the reply offers one.
    void showUpgrade(const AppInfoModel& info);

    // A tapped advertisement: the home tab's root acts on it, whichever tab is selected.
    void pushNotificationChannel(std::shared_ptr<BannerModel> banner, bool open);
    // A notification or reminder, by its push type. open: the user asked for it already (no question first).
    void pushNotificationChannel(std::shared_ptr<NotificationModel> model, bool open);
    void pushPlayView(int64_t channelId);

    // The first fix is stored and reported; the service is then stopped.
    void didUpdateUserLocation(const svc::Location& location) override;
    const std::shared_ptr<svc::LocationService>& locationService() const { return locService_; }

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }

    // Dotted versions compared number by number, a missing number counting as 0: "1.9" < "1.10", "1.2" = "1.2.0".
    // Negative, zero or positive as a is earlier than, the same as or later than b.
    static int compareVersion(const std::string& a, const std::string& b);

private:
    void pushOnSelectedStack(std::shared_ptr<ui::ViewController> screen);
    void showReminder(int64_t channelId, const std::string& name, bool open);

    TabScreens screens_;
    std::shared_ptr<svc::LocationService> locService_;
};
