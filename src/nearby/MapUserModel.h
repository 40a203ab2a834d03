#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <optional>
#include <string>

// Someone watching nearby: where (degrees) and which channel. A marker opens the channel only when channel_id
// is above 0, and shows a balloon only when channel_name came with the entry.
struct MapUserModel {
    int64_t user_id = 0;
    int64_t channel_id = 0;
    std::optional<std::string> channel_name;
    std::string channel_picurl;
    double user_gps_x = 0; // longitude
    double user_gps_y = 0; // latitude

    void mapFields(const ModelMapper& m) {
        m.field("user_id", user_id);
        m.field("channel_id", channel_id);
        m.field("channel_name", channel_name);
        m.field("channel_picurl", channel_picurl);
        m.field("user_gps_x", user_gps_x);
        m.field("user_gps_y", user_gps_y);
    }
};
