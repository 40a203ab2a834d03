#pragma once

#include "platform/rt/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace svc {

// The push service's client. Registration hands the application delegate a device token (or an error) on the
// main queue; payloads come in through injectPayload(), which stands for the push service. It also schedules and
// clears local notifications for the application. Main thread only.
class PushClient {
public:
    enum Type { Badge = 1, Sound = 2, Alert = 4 };
    struct Config {
        std::string appKey;
        std::string channel;
        bool production = false;
        rt::Json launchOptions;
    };

    static PushClient& shared();

    void registerForRemoteNotifications(int types);
    void setup(const rt::Json& launchOptions, const std::string& appKey, const std::string& channel, bool production);
    const std::optional<Config>& config() const { return config_; }

    // The token the application hands back after registration; kept for the service.
    void registerDeviceToken(const std::string& token) { deviceToken_ = token; }
    const std::string& deviceToken() const { return deviceToken_; }

    // The application passes every remote notification it receives on to the client.
    void handleRemoteNotification(const rt::Json& userInfo) { handled_.push_back(userInfo); }
    const std::vector<rt::Json>& handledNotifications() const { return handled_; }

    void setLogEnabled(bool on) { logEnabled_ = on; }
    bool logEnabled() const { return logEnabled_; }

    bool setLocalNotification(double fireDate, const std::string& alertBody, int badge, const std::string& alertAction,
                              const std::string& identifierKey, const rt::Json& userInfo, const std::string& soundName);
    void clearAllLocalNotifications();

    // The service's side. A payload reaches an application in front at once (on the main queue); otherwise it
    // waits in pendingPayloads() until the user opens it (Application::openRemoteNotification).
    void injectPayload(const rt::Json& userInfo);
    const std::vector<rt::Json>& pendingPayloads() const { return pending_; }
    void removePendingPayload(const rt::Json& userInfo);
    // Makes the next registrations fail with this error text (nothing: succeed again).
    void setRegistrationError(std::optional<std::string> error) { registrationError_ = std::move(error); }
    int registeredTypes() const { return types_; }

    void reset();

private:
    PushClient() = default;
    std::string tokenForDevice();

    std::optional<Config> config_;
    std::string deviceToken_;
    std::string issuedToken_;
    std::vector<rt::Json> handled_;
    std::vector<rt::Json> pending_;
    std::optional<std::string> registrationError_;
    int types_ = 0;
    bool logEnabled_ = true;
};

} // namespace svc
