#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// One programme-guide entry. channel_state is the computed BillState, never the server's.
struct EPGModel {
    int64_t channel_id = 0;
    std::string channel_name;
    int64_t epg_id = 0;
    std::string epg_name;
    double epg_playtime = 0;
    double epg_endtime = 0;
    int64_t channel_state = 0; // computed after filling, never read from the dictionary

    void mapFields(const ModelMapper& m) {
        m.field("channel_id", channel_id);
        m.field("channel_name", channel_name);
        m.field("epg_id", epg_id);
        m.field("epg_name", epg_name);
        m.field("epg_playtime", epg_playtime);
        m.field("epg_endtime", epg_endtime);
    }
};
