/*
 * Reads and writes the user defaults under the keys user_id, longitude and latitude; the
 * coordinates are stored as doubles and narrowed back to float on read.
 */
#include "core/util/UserData.h"

#include "platform/store/UserDefaults.h"

std::optional<rt::Json> UserData::user_id() {
    return store::UserDefaults::standard().object("user_id");
}

void UserData::setUser_id(const rt::Json& value) {
    store::UserDefaults::standard().setObject("user_id", value);
}

float UserData::longitude() {
    return float(store::UserDefaults::standard().real("longitude"));
}

// Widening float to double is exact, so a stored value narrows back to the same float on read.
void UserData::setLongitude(float value) {
    store::UserDefaults::standard().setReal("longitude", double(value));
}

float UserData::latitude() {
    return float(store::UserDefaults::standard().real("latitude"));
}

void UserData::setLatitude(float value) {
    store::UserDefaults::standard().setReal("latitude", double(value));
}
