#pragma once

#include "core/model/ModelMapper.h"
#include "core/model/SportsModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The programme of the detail page: the "data" of "get_programe_predate". Texts whose absence picks a default
// (a missing name shows the subtitle, a missing share text the page's own) stay optional.
struct ReserveModel {
    std::optional<std::string> channel_name;
    int64_t count = 0;
    int64_t pg_addtype = 0;
    int64_t pg_id = 0;
    std::optional<std::string> pg_name;
    std::string pg_picurl;
    double pg_playtime = 0;
    double pg_endtime = 0;
    std::optional<std::string> pg_subtitle;
    std::vector<SportsModel> pg_extend;
    std::optional<std::string> share_url;
    std::optional<std::string> share_title;
    std::optional<std::string> share_content;

    void mapFields(const ModelMapper& m) {
        m.field("channel_name", channel_name);
        m.field("count", count);
        m.field("pg_addtype", pg_addtype);
        m.field("pg_id", pg_id);
        m.field("pg_name", pg_name);
        m.field("pg_picurl", pg_picurl);
        m.field("pg_playtime", pg_playtime);
        m.field("pg_endtime", pg_endtime);
        m.field("pg_subtitle", pg_subtitle);
        m.list<SportsModel>("pg_extend", pg_extend);
        m.field("share_url", share_url);
        m.field("share_title", share_title);
        m.field("share_content", share_content);
    }
};
