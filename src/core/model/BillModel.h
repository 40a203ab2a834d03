#pragma once

#include "core/model/ModelMapper.h"
#include "core/model/SportsModel.h"

#include <cstdint>
#include <string>
#include <vector>

// One programme. pg_addtype: 1 programme, 2 match (the two sides in pg_extend, first side first), 3 guide
// entry reserved in the player; pre_type of a local reservation row: 1 guide entry, 2 programme.
// channel_state is the computed BillState, never the server's.
struct BillModel {
    int64_t channel_id = 0;
    std::string channel_name;
    int64_t pg_id = 0;
    std::string pg_name;
    double pg_playtime = 0;
    double pg_endtime = 0;
    std::string pg_picurl;
    int64_t pg_addtype = 0;
    int64_t pre_type = 0;
    std::string pg_subtitle;
    std::vector<SportsModel> pg_extend;
    int64_t channel_state = 0; // computed after filling, never read from the dictionary

    void mapFields(const ModelMapper& m) {
        m.field("channel_id", channel_id);
        m.field("channel_name", channel_name);
        m.field("pg_id", pg_id);
        m.field("pg_name", pg_name);
        m.field("pg_playtime", pg_playtime);
        m.field("pg_endtime", pg_endtime);
        m.field("pg_picurl", pg_picurl);
        m.field("pg_addtype", pg_addtype);
        m.field("pre_type", pre_type);
        m.field("pg_subtitle", pg_subtitle);
        m.list<SportsModel>("pg_extend", pg_extend);
    }
};
