#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// One stream route of a channel. channel_route_type 5 plays through the streaming library;
// channel_route_zoom: 1 fill (crop), 2 fit, anything else stretch.
struct RouteModel {
    int64_t channel_id = 0;
    int64_t channel_route_id = 0;
    int64_t channel_route_type = 0;
    std::string channel_route_url;
    std::string channel_route_name;
    int64_t channel_route_zoom = 0;

    void mapFields(const ModelMapper& m) {
        m.field("channel_id", channel_id);
        m.field("channel_route_id", channel_route_id);
        m.field("channel_route_type", channel_route_type);
        m.field("channel_route_url", channel_route_url);
        m.field("channel_route_name", channel_route_name);
        m.field("channel_route_zoom", channel_route_zoom);
    }
};
