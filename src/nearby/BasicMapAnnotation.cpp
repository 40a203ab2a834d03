/*
 * Keeps a viewer's fixed position and record for the map, plus a title that is read and replaced
 * under a lock.
 */
#include "nearby/BasicMapAnnotation.h"

BasicMapAnnotation::BasicMapAnnotation(double lat, double lng, MapUserModel user)
    : latitude(lat), longitude(lng), userdata(std::move(user)) {}

std::string BasicMapAnnotation::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

void BasicMapAnnotation::setTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    title_ = title;
}
