#pragma once

#include "app/ServiceKeys.h"
#include "app/TabScreens.h"
#include "core/util/AppState.h"
#include "platform/rt/Json.h"
#include "platform/svc/ApplicationDelegate.h"
#include "platform/svc/MapManager.h"
#include "platform/svc/WXApi.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace rt {
class Timer;
}

namespace ui {
class Window;
}

// The application delegate, holding the one window. It starts the services at launch (handing the application's
// screens and reminder rebuild down to core), puts the launch screen in the window, and routes every notification
// to whichever root shows. The cellular flag it answers for lives in core's AppState, where the screens read it.
// Main thread only.
class AppDelegate : public svc::ApplicationDelegate, public svc::WXApiDelegate {
public:
    static AppDelegate& instance();
    // The same object, as the platform and the service clients hold it.
    static std::shared_ptr<AppDelegate> shared();

    std::shared_ptr<ui::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

    // Asked again after every launch: the answer lives only as long as the process.
    bool showNetworkWarning() const { return AppState::shared().showNetworkWarning(); }
    void setShowNetworkWarning(bool accepted) { AppState::shared().setShowNetworkWarning(accepted); }

    // Throws every scheduled reminder away and schedules one for each reservation in the database that has not
    // started yet. Rebuilds may overlap: only the newest one applies, clearing and scheduling in one main-queue
    // step, so no reminder is ever scheduled twice. While the database cannot be opened (another program holds
    // it at the start) the reminders are read again a little later, until it opens. Main thread.
    void registerLocalNotifications();

    // Routes a notification's payload to the root on show: the launch screen keeps it, the tab shell opens it.
    // A payload whose "pushType" is null opens nothing; the badge is cleared in every case.
    void pushNotificationData(const std::optional<rt::Json>& payload);

    // Set before the launch: the keys for the services and the screens of the tabs.
    void setServiceKeys(ServiceKeys keys) { keys_ = std::move(keys); }
    const ServiceKeys& serviceKeys() const { return keys_; }
    void setTabScreens(TabScreens screens) { tabScreens_ = std::move(screens); }

    bool didFinishLaunching(const svc::LaunchOptions& options) override;
    void willEnterForeground() override;
    void didRegisterForRemoteNotifications(const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const std::string& error) override;
    void didReceiveRemoteNotification(const rt::Json& userInfo) override;
    void didReceiveRemoteNotification(const rt::Json& userInfo,
                                      const std::function<void(svc::BackgroundFetchResult)>& completion) override;
    void didReceiveLocalNotification(const svc::LocalNotification& notification) override;
    bool openURL(const std::string& url, const std::string& sourceApplication) override;

    const svc::MapManager& mapManager() const { return mapManager_; }

    // Puts the shared state back to how a launch finds it (a fresh launch in tests).
    void resetForLaunch();

private:
    AppDelegate();
    void shareConfig();

    std::shared_ptr<ui::Window> window_;
    uint64_t reminderRebuild_ = 0; // the newest rebuild; older ones drop their result
    // The next rebuild while the store could not be read, and when a rebuild first found it so.
    std::unique_ptr<rt::Timer> reminderRetry_;
    std::optional<double> remindersUnreadSince_;
    ServiceKeys keys_;
    TabScreens tabScreens_;
    svc::MapManager mapManager_;
};
