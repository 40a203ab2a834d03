/*
 * Declares the viewer marker the nearby map gets. coordinate() returns the two constant fields in
 * latitude, longitude order. The title is the only part that changes after construction, so it is
 * the only part behind the mutex.
 */
#pragma once

#include "nearby/MapUserModel.h"
#include "platform/svc/MapAnnotation.h"

#include <mutex>
#include <string>

// The marker of one viewer on the nearby map.
class BasicMapAnnotation : public svc::MapAnnotation {
public:
    BasicMapAnnotation(double latitude, double longitude, MapUserModel userdata);

    svc::Coordinate coordinate() const override { return {latitude, longitude}; }
    std::string title() const override;
    void setTitle(const std::string& title);

    const double latitude;
    const double longitude;
    const MapUserModel userdata;

private:
    mutable std::mutex mutex_;
    // Until setTitle is called, title() returns this single space.
    std::string title_ = " ";
};
