#pragma once

#include "platform/rt/Json.h"
#include "platform/svc/LocalNotification.h"

#include <functional>
#include <optional>
#include <string>

namespace svc {

// What the application was started for: a notification the user opened, or a URL another application handed over.
struct LaunchOptions {
    std::optional<LocalNotification> localNotification;
    std::optional<rt::Json> remoteNotification;
    std::optional<std::string> url;
};

enum class BackgroundFetchResult { NewData, NoData, Failed };

// The application's side of the process: every callback runs on the main thread. All bodies are optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunching(const LaunchOptions&) { return true; }
    virtual void didBecomeActive() {}
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}

    // The push service handed out a device token (lower-case hex text), or registration failed.
    virtual void didRegisterForRemoteNotifications(const std::string& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(const std::string& /*error*/) {}

    virtual void didReceiveRemoteNotification(const rt::Json& /*userInfo*/) {}
    // The variant the platform calls; by default it forwards to the one above and reports no data.
    virtual void didReceiveRemoteNotification(const rt::Json& userInfo,
                                              const std::function<void(BackgroundFetchResult)>& completion) {
        didReceiveRemoteNotification(userInfo);
        if (completion)
            completion(BackgroundFetchResult::NoData);
    }

    virtual void didReceiveLocalNotification(const LocalNotification&) {}

    // Another application asks this one to open a URL.
    virtual bool openURL(const std::string& /*url*/, const std::string& /*sourceApplication*/) { return false; }
};

} // namespace svc
