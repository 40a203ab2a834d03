#pragma once

#include "core/model/ModelMapper.h"
#include "core/model/RouteModel.h"

#include <cstdint>
#include <string>
#include <vector>

// A live item of the home page: a channel with the programme on air and its stream routes (the first one feeds
// the live preview). channel_state is the computed BillState, never the server's.
struct MediaModel {
    int64_t channel_id = 0;
    std::string channel_name;
    int64_t pg_id = 0;
    std::string pr_name;
    double pr_playtime = 0;
    double pr_endtime = 0;
    std::string pr_picurl;
    std::string pr_subtitle;
    std::vector<RouteModel> route;
    int64_t channel_state = 0;

    void mapFields(const ModelMapper& m) {
        m.field("channel_id", channel_id);
        m.field("channel_name", channel_name);
        m.field("pg_id", pg_id);
        m.field("pr_name", pr_name);
        m.field("pr_playtime", pr_playtime);
        m.field("pr_endtime", pr_endtime);
        m.field("pr_picurl", pr_picurl);
        m.field("pr_subtitle", pr_subtitle);
        m.list<RouteModel>("route", route);
    }
};
