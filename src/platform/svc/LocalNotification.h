#pragma once

#include "platform/rt/Json.h"

#include <string>

namespace svc {

// One local notification: shown to the user at its fire date, handed to the application delegate when the
// application is in front or when the user opens it.
struct LocalNotification {
    static constexpr const char* kDefaultSoundName = "default";

    double fireDate = 0; // seconds since 1970
    std::string alertBody;
    std::string alertAction;
    int applicationIconBadgeNumber = 0;
    std::string soundName;  // empty: silent
    std::string identifier; // the key the scheduler filed it under; several may share one
    rt::Json userInfo = rt::Json::object();
};

} // namespace svc
