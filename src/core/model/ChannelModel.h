/*
 * Holds one channel's fields, each copied from the dictionary key of the same name. A missing,
 * null or unconvertible value leaves the empty or zero default.
 */
#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// One channel with the programme on air.
struct ChannelModel {
    int64_t channel_id = 0;
    std::string channel_name;
    std::string channel_picurl;
    std::string channel_tagimg;
    std::string live_picurl;
    // A number given here arrives as its text, so 12.0 is stored as "12".
    std::string live;

    void mapFields(const ModelMapper& m) {
        m.field("channel_id", channel_id);
        m.field("channel_name", channel_name);
        m.field("channel_picurl", channel_picurl);
        m.field("channel_tagimg", channel_tagimg);
        m.field("live_picurl", live_picurl);
        m.field("live", live);
    }
};
