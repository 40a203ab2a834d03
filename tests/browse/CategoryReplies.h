#pragma once

#include "platform/rt/Json.h"

#include <string>

// Replies of "pc_index" for the category page tests: programmes around a moment, banners, and the page shape.
namespace CategoryReplies {

inline rt::Json programme(int64_t pgId, const std::string& subtitle, double start, double end, int64_t addType = 1) {
    rt::Json p = {{"channel_id", 12},      {"channel_name", "CCTV-5 体育"}, {"pg_id", pgId},
                  {"pg_name", subtitle},   {"pg_playtime", start},          {"pg_endtime", end},
                  {"pg_addtype", addType}, {"pg_subtitle", subtitle},       {"pg_picurl", ""}};
    if (addType == 2)
        p["pg_extend"] = {{{"team_name", "湖人"}, {"team_logo", ""}}, {{"team_name", "火箭"}, {"team_logo", ""}}};
    return p;
}

inline rt::Json banner(const std::string& title) {
    return {{"channel_id", 12}, {"slide_title", title}, {"slide_picture", ""}, {"slide_type", 4}};
}

inline rt::Json page(rt::Json programmes, rt::Json banners, int64_t total) {
    return {{"code", 0},
            {"msg", ""},
            {"data",
             {{"slide", std::move(banners)},
              {"programe_list", {{"programe_list", std::move(programmes)}, {"total_count", total}}}}}};
}

// An ended, a live, an upcoming programme and an upcoming match around now, named with the prefix.
inline rt::Json fourStates(double now, const std::string& prefix) {
    return {programme(1, prefix + "一", now - 7200, now - 3600), programme(2, prefix + "二", now - 600, now + 1200),
            programme(3, prefix + "三", now + 3600, now + 5400),
            programme(4, prefix + "四", now + 7200, now + 9000, 2)};
}

} // namespace CategoryReplies
