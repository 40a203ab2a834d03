/*
 * Singleton between the application delegate and notifications: registration answers the delegate
 * on the main queue with a token or the set error. Injected payloads reach the delegate while the
 * app is active, otherwise they wait in pending_. Local notifications are handed to
 * LocalNotifications, and setup, registerDeviceToken and handleRemoteNotification only record what
 * they get.
 */
#include "platform/svc/PushClient.h"

#include "platform/rt/MainLoop.h"
#include "platform/svc/Application.h"
#include "platform/svc/LocalNotifications.h"

#include <algorithm>
#include <random>

namespace svc {

PushClient& PushClient::shared() {
    static PushClient client;
    return client;
}

std::string PushClient::tokenForDevice() {
    // One token per process, like a device that keeps its token across registrations.
    if (issuedToken_.empty()) {
        std::random_device random;
        static const char* hex = "0123456789abcdef";
        for (int i = 0; i < 64; ++i)
            issuedToken_.push_back(hex[random() % 16]);
    }
    return issuedToken_;
}

void PushClient::registerForRemoteNotifications(int types) {
    types_ = types;
    // Error and token are captured now, so a later setRegistrationError does not change this
    // answer; the delegate is looked up only when the task runs, and without one the answer is
    // dropped.
    auto error = registrationError_;
    auto token = error ? std::string() : tokenForDevice();
    rt::postToMain([error, token] {
        auto delegate = Application::shared().delegate();
        if (!delegate)
            return;
        if (error)
            delegate->didFailToRegisterForRemoteNotifications(*error);
        else
            delegate->didRegisterForRemoteNotifications(token);
    });
}

void PushClient::setup(const rt::Json& launchOptions, const std::string& appKey, const std::string& channel,
                       bool production) {
    config_ = Config{appKey, channel, production, launchOptions};
}

bool PushClient::setLocalNotification(double fireDate, const std::string& alertBody, int badge,
                                      const std::string& alertAction, const std::string& identifierKey,
                                      const rt::Json& userInfo, const std::string& soundName) {
    LocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = alertBody;
    n.applicationIconBadgeNumber = badge;
    n.alertAction = alertAction;
    n.identifier = identifierKey;
    n.userInfo = userInfo;
    n.soundName = soundName;
    return LocalNotifications::shared().schedule(std::move(n));
}

void PushClient::clearAllLocalNotifications() {
    LocalNotifications::shared().cancelAll();
}

void PushClient::injectPayload(const rt::Json& userInfo) {
    rt::postToMain([userInfo] {
        auto& app = Application::shared();
        // The state is checked when the posted task runs, not when the payload is injected.
        if (app.state() != Application::State::Active) {
            shared().pending_.push_back(userInfo);
            return;
        }
        if (auto delegate = app.delegate())
            delegate->didReceiveRemoteNotification(userInfo, [](BackgroundFetchResult) {});
    });
}

void PushClient::removePendingPayload(const rt::Json& userInfo) {
    // Removes only the first payload equal to userInfo; further equal copies stay pending.
    auto it = std::find(pending_.begin(), pending_.end(), userInfo);
    if (it != pending_.end())
        pending_.erase(it);
}

void PushClient::reset() {
    config_.reset();
    deviceToken_.clear();
    handled_.clear();
    pending_.clear();
    registrationError_.reset();
    types_ = 0;
    logEnabled_ = true;
}

} // namespace svc
