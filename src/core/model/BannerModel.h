#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// A banner, pop-up or launch advertisement, or the target of a notification. slide_type: 1 play the channel,
// 3 open the web page, 4 picture only, 5 a programme, 6 the lottery campaign; received is set by the screen
// after a claim.
struct BannerModel {
    int64_t channel_id = 0;
    std::string slide_link;
    std::string slide_picture;
    std::string slide_title;
    int64_t slide_type = 0;
    int64_t pg_id = 0;
    double pg_playtime = 0;
    double pg_endtime = 0;
    int64_t slide_showtime = 0;
    std::string share_url;
    bool received = false;

    void mapFields(const ModelMapper& m) {
        m.field("channel_id", channel_id);
        m.field("slide_link", slide_link);
        m.field("slide_picture", slide_picture);
        m.field("slide_title", slide_title);
        m.field("slide_type", slide_type);
        m.field("pg_id", pg_id);
        m.field("pg_playtime", pg_playtime);
        m.field("pg_endtime", pg_endtime);
        m.field("slide_showtime", slide_showtime);
        m.field("share_url", share_url);
        m.field("received", received);
    }
};
