#pragma once

#include "platform/rt/Json.h"

#include <optional>

// The typed settings record on the user defaults: user_id (given by the server's client report), and the
// longitude and latitude of the one location fix at start. Safe from any thread.
class UserData {
public:
    // As stored: the server's value is kept as it came (text or number) and sent on as it is.
    static std::optional<rt::Json> user_id();
    static void setUser_id(const rt::Json& value); // null removes it

    static float longitude();
    static void setLongitude(float value);
    static float latitude();
    static void setLatitude(float value);
};
