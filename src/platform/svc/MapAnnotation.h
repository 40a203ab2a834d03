#pragma once

#include "platform/svc/LocationService.h"

#include <string>

namespace svc {

// A point of interest on a map; the application's markers derive from it.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

} // namespace svc
