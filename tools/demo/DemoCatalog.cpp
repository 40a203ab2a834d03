/*
 * Serves the demo's sample data as replies to the application's commands. load() parses a JSON
 * object, and index() checks it and builds the channel list with sorted daily schedules. reply()
 * dispatches each command name to a builder that turns the data into reply JSON. Along the way,
 * "picture:" and "qr:" texts become "/img" URLs, and "{base}" and "{stream}" markers become the
 * two bases given by setBases(). Times are computed from the caller's now and the local midnight
 * of the device's zone. The bases, posted feedback, reservations and lottery counters may change
 * while requests are served, and they are read and written under mutex_.
 */
#include "DemoCatalog.h"

#include "platform/device/DateFormatter.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Seconds in a day. Each day boundary below is a multiple of this, shifted by the zone offset.
constexpr double kDay = 86400;

// Parameters arrive as numbers or as decimal texts, as each screen sends them.
int64_t integer(const rt::Json& params, const char* key, int64_t fallback = 0) {
    // A string counts only when all of it parses. "12" gives 12, but "12a" gives the fallback.
    // Empty or overflowing text makes stoll throw, which also gives the fallback.
    if (!params.is_object() || !params.contains(key))
        return fallback;
    const rt::Json& v = params[key];
    if (v.is_number())
        return v.get<int64_t>();
    if (v.is_string()) {
        try {
            size_t used = 0;
            int64_t n = std::stoll(v.get<std::string>(), &used);
            return used == v.get<std::string>().size() ? n : fallback;
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

// Unlike integer(), a string with trailing characters is accepted as far as stod reads it, so
// "39.9x" gives 39.9. Text such as "nan" parses, which is why viewers() checks isfinite.
double real(const rt::Json& params, const char* key, double fallback) {
    if (!params.is_object() || !params.contains(key))
        return fallback;
    const rt::Json& v = params[key];
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        try {
            return std::stod(v.get<std::string>());
        } catch (...) {
        }
    }
    return fallback;
}

// Integers become decimal text, so a phone number or code sent as a number still compares as text.
// Floats, booleans and a missing key give an empty string.
std::string text(const rt::Json& params, const char* key) {
    if (!params.is_object() || !params.contains(key))
        return {};
    const rt::Json& v = params[key];
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer())
        return std::to_string(v.get<int64_t>());
    return {};
}

// "H:MM" becomes minutes past midnight, so "07:30" gives 450. The result is -1 unless both numbers
// are read.
int minutesOf(const std::string& clock) {
    int h = 0, m = 0;
    if (std::sscanf(clock.c_str(), "%d:%d", &h, &m) != 2)
        return -1;
    return h * 60 + m;
}

// Letters, digits and "-_.~" pass through; every other byte becomes %XX. A space becomes %20, and
// each byte of a multi-byte UTF-8 character gets its own escape.
std::string percentEncode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Replies use code 0 for success, with the payload under "data". done() has no "data", and
// refused() uses code 1 with a message.
rt::Json ok(rt::Json data) {
    return {{"code", 0}, {"msg", ""}, {"data", std::move(data)}};
}
rt::Json done(const std::string& msg = "") {
    return {{"code", 0}, {"msg", msg}};
}
rt::Json refused(const std::string& msg) {
    return {{"code", 1}, {"msg", msg}};
}

// Exactly eleven characters, all digits, the first being '1'.
bool isPhoneNumber(const std::string& s) {
    return s.size() == 11 && s[0] == '1' && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

// Each of the 24 names here has a branch in reply(). The function-local static is built once, on
// first call.
const std::vector<std::string>& DemoCatalog::commands() {
    static const std::vector<std::string> list = {"post_user_client",
                                                  "get_text",
                                                  "entry_adv",
                                                  "post_upgrade",
                                                  "post_user_gps",
                                                  "channel_detail",
                                                  "post_user_watching",
                                                  "post_user_record",
                                                  "post_route_log",
                                                  "epg_list",
                                                  "index",
                                                  "channel_category",
                                                  "channel_list",
                                                  "programe_category",
                                                  "pc_index",
                                                  "get_programe_predate",
                                                  "post_user_predate",
                                                  "get_feedback",
                                                  "post_feedback",
                                                  "get_verycode",
                                                  "get_lottery",
                                                  "list_lottery",
                                                  "search_lottery",
                                                  "get_user_watching"};
    return list;
}

// Every failure returns null and, when error is given, a reason. That covers an unreadable file,
// JSON that is not an object, and index() rejecting the content.
std::unique_ptr<DemoCatalog> DemoCatalog::load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + file.string();
        return nullptr;
    }
    std::ostringstream content;
    content << in.rdbuf();
    auto data = rt::parseJson(content.str());
    if (!data || !data->is_object()) {
        if (error)
            *error = file.string() + " is not a JSON object";
        return nullptr;
    }
    std::unique_ptr<DemoCatalog> catalog(new DemoCatalog(std::move(*data)));
    if (!catalog->index(error))
        return nullptr;
    return catalog;
}

// Every listed top-level key must exist, so later builders can index data_ by these names without
// checks. A channel is kept only with a positive id, a name, at least one schedule slot and at
// least one route. Colour defaults to "2f90e6" and tone to 440. The first bad channel or slot
// rejects the whole file.
bool DemoCatalog::index(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "sample data: " + why;
        return false;
    };
    for (const char* part :
         {"channels", "channel_categories", "programme_categories", "programmes", "banners", "home", "configuration",
          "upgrade", "advertisement", "feedback", "messages", "lottery", "viewers", "home_shortcuts"})
        if (!data_.contains(part))
            return fail(std::string("no \"") + part + "\"");
    for (const auto& c : data_["channels"]) {
        Channel channel;
        channel.id = c.value("channel_id", int64_t(0));
        channel.catId = c.value("cat_id", int64_t(0));
        channel.name = c.value("channel_name", "");
        channel.colour = c.value("colour", "2f90e6");
        channel.tone = c.value("tone", 440);
        channel.routes = c.value("routes", rt::Json::array());
        for (const auto& s : c.value("schedule", rt::Json::array())) {
            // A slot must be a two-element array whose first element is a time that minutesOf()
            // can read. The second element is the programme's name.
            if (!s.is_array() || s.size() != 2 || minutesOf(s[0].get<std::string>()) < 0)
                return fail("a bad schedule slot on channel " + std::to_string(channel.id));
            channel.schedule.push_back({minutesOf(s[0].get<std::string>()), s[1].get<std::string>()});
        }
        if (channel.id <= 0 || channel.name.empty() || channel.schedule.empty() || channel.routes.empty())
            return fail("channel " + std::to_string(channel.id) + " lacks a name, a schedule or routes");
        // Sorting by minute lets day() end each slot where the next one starts, whatever order the
        // file lists them in.
        std::sort(channel.schedule.begin(), channel.schedule.end(),
                  [](const Slot& a, const Slot& b) { return a.minute < b.minute; });
        channels_.push_back(std::move(channel));
    }
    if (channels_.empty())
        return fail("no channels");
    return true;
}

// appBase_ feeds picture URLs, share links and "{base}". streamBase_ feeds route playlists and
// "{stream}". Until this is called, both are empty and the URLs have no host part.
void DemoCatalog::setBases(std::string appBase, std::string streamBase) {
    std::lock_guard lock(mutex_);
    appBase_ = std::move(appBase);
    streamBase_ = std::move(streamBase);
}

// Local midnight at or before now, from the zone offset. At "+0800" the offset is 28800 s. For now
// at 10:00 UTC, (now + 28800) floors to that UTC day's start, and subtracting 28800 gives 16:00
// UTC of the previous day, which is local 00:00. A zone text that is not five characters leaves
// the offset at 0.
double DemoCatalog::dayStart(double now) {
    // The offset of the device's zone at that moment, "+0800".
    std::string zone = device::DateFormatter::formatFixed("xx", now);
    int offset = 0;
    if (zone.size() == 5) {
        int hh = std::atoi(zone.substr(1, 2).c_str()), mm = std::atoi(zone.substr(3, 2).c_str());
        offset = (hh * 3600 + mm * 60) * (zone[0] == '-' ? -1 : 1);
    }
    return std::floor((now + offset) / kDay) * kDay - offset;
}

// Channel 3 gives "ch3". routes() and streams() both use this, so playlist names match the streams
// served.
std::string DemoCatalog::streamId(int64_t channelId) {
    return "ch" + std::to_string(channelId);
}

// "qr:TEXT" maps to base/img/qr/TEXT.png. "picture:120x120:2f90e6:News" maps to
// base/img/120x120-2f90e6/News.png. Only the text after "qr:" and the caption are percent-encoded.
// The base is copied under the lock and the lock released before the string is built.
std::string DemoCatalog::pictureUrl(const std::string& picture) const {
    std::string base;
    {
        std::lock_guard lock(mutex_);
        base = appBase_;
    }
    if (picture.rfind("qr:", 0) == 0)
        return base + "/img/qr/" + percentEncode(picture.substr(3)) + ".png";
    // picture:WxH:RRGGBB:caption
    size_t a = picture.find(':'), b = picture.find(':', a + 1), c = picture.find(':', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
        return base + "/img/none.png";
    return base + "/img/" + picture.substr(a + 1, b - a - 1) + "-" + picture.substr(b + 1, c - b - 1) + "/" +
           percentEncode(picture.substr(c + 1)) + ".png";
}

// Returns a deep copy. A string that starts with "picture:" or "qr:" is replaced as a whole by its
// URL. Any other string has every "{base}" and "{stream}" substituted. Numbers, booleans and null
// come back unchanged, and object keys are kept.
rt::Json DemoCatalog::expand(const rt::Json& value) const {
    if (value.is_string()) {
        std::string s = value.get<std::string>();
        if (s.rfind("picture:", 0) == 0 || s.rfind("qr:", 0) == 0)
            return pictureUrl(s);
        // The lock is taken only after the picture branch, since pictureUrl() locks mutex_ on its
        // own.
        std::lock_guard lock(mutex_);
        for (auto [marker, base] : {std::pair{"{base}", &appBase_}, std::pair{"{stream}", &streamBase_}})
            for (size_t at; (at = s.find(marker)) != std::string::npos;)
                s.replace(at, std::string(marker).size(), *base);
        return s;
    }
    if (value.is_array()) {
        rt::Json out = rt::Json::array();
        for (const auto& v : value)
            out.push_back(expand(v));
        return out;
    }
    if (value.is_object()) {
        rt::Json out = rt::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = expand(it.value());
        return out;
    }
    return value;
}

// Linear search that returns nullptr for an unknown id. That includes 0, which integer() gives for
// a missing parameter.
const DemoCatalog::Channel* DemoCatalog::channel(int64_t id) const {
    for (const auto& c : channels_)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Builds the day starting at start. Each entry runs until the next slot's start, and the last
// entry runs until start + kDay.
std::vector<DemoCatalog::Entry> DemoCatalog::day(const Channel& channel, double start) const {
    std::vector<Entry> out;
    // Ids stay the same for a given channel and day, so a reservation made today is found again tomorrow.
    int64_t dayNumber = int64_t(std::floor(start / kDay)) % 100000;
    for (size_t i = 0; i < channel.schedule.size(); ++i) {
        Entry e;
        e.epgId = channel.id * 10000000 + dayNumber * 100 + int64_t(i);
        e.name = channel.schedule[i].name;
        e.start = start + channel.schedule[i].minute * 60.0;
        e.end = i + 1 < channel.schedule.size() ? start + channel.schedule[i + 1].minute * 60.0 : start + kDay;
        out.push_back(e);
    }
    return out;
}

// Looks only at the local day containing now. If the first slot starts after 00:00, the time
// before it has nothing on air and the result is nullopt.
std::optional<DemoCatalog::Entry> DemoCatalog::onAir(const Channel& channel, double now) const {
    for (const auto& e : day(channel, dayStart(now)))
        if (e.start <= now && now < e.end)
            return e;
    return std::nullopt;
}

// When nothing is on air, "live" is empty and the live picture is captioned with the channel's
// name.
rt::Json DemoCatalog::channelModel(const Channel& c, double now) const {
    auto live = onAir(c, now);
    std::string playing = live ? live->name : "";
    return {{"channel_id", c.id},
            {"channel_name", c.name},
            {"channel_picurl", pictureUrl("picture:120x120:" + c.colour + ":" + c.name)},
            {"channel_tagimg", pictureUrl("picture:48x24:e74c3c:HD")},
            {"live_picurl", pictureUrl("picture:320x180:" + c.colour + ":" + (playing.empty() ? c.name : playing))},
            {"live", playing}};
}

// Routes are numbered from 1, and a route's id is channel id * 10 + n, so channel 3's second route
// is 32. Kind "local" gives type 5 and the bare stream id. "dead" points at the offline playlist.
// Any other kind, including a missing one, gives type 1 and the channel's playlist under the
// stream base.
rt::Json DemoCatalog::routes(const Channel& c) const {
    std::string streamBase;
    {
        std::lock_guard lock(mutex_);
        streamBase = streamBase_;
    }
    rt::Json out = rt::Json::array();
    int64_t n = 0;
    for (const auto& r : c.routes) {
        ++n;
        std::string kind = r.value("kind", "direct");
        int64_t type = 1;
        std::string url;
        if (kind == "local") {
            // Played through the application's local playlist server, which signs each request with a fresh key.
            type = 5;
            url = streamId(c.id);
        } else if (kind == "dead") {
            url = streamBase + "/live/offline.m3u8";
        } else {
            url = streamBase + "/live/" + streamId(c.id) + ".m3u8";
        }
        out.push_back({{"channel_id", c.id},
                       {"channel_route_id", c.id * 10 + n},
                       {"channel_route_type", type},
                       {"channel_route_url", url},
                       {"channel_route_name", r.value("name", "线路" + std::to_string(n))},
                       {"channel_route_zoom", 2}});
    }
    return out;
}

// With nothing on air, pg_id is 0, both times equal now, and the channel's name stands in for the
// programme.
rt::Json DemoCatalog::liveItem(const Channel& c, double now) const {
    auto live = onAir(c, now);
    return {{"channel_id", c.id},
            {"channel_name", c.name},
            {"pg_id", live ? live->epgId : 0},
            {"pr_name", live ? live->name : c.name},
            {"pr_playtime", live ? live->start : now},
            {"pr_endtime", live ? live->end : now},
            {"pr_picurl", pictureUrl("picture:320x180:" + c.colour + ":" + (live ? live->name : c.name))},
            {"pr_subtitle", c.name},
            {"route", routes(c)}};
}

// Returns a pointer into data_, or nullptr when no programme has that pg_id.
const rt::Json* DemoCatalog::programme(int64_t pgId) const {
    for (const auto& p : data_["programmes"])
        if (p.value("pg_id", int64_t(0)) == pgId)
            return &p;
    return nullptr;
}

// Start time is local midnight today, plus "day" whole days, plus the "at" time. With day 1 and
// "20:30" that is tomorrow at 20:30, and the end is "minutes" later (default 60). Each team is a
// [name, colour] pair, and its logo caption is the first three bytes of the name. With an unknown
// channel, the channel id is 0, the name is empty and the picture uses the default colour.
rt::Json DemoCatalog::bill(const rt::Json& p, double now) const {
    const Channel* c = channel(p.value("channel_id", int64_t(0)));
    double start = dayStart(now) + p.value("day", 0) * kDay + minutesOf(p.value("at", "00:00")) * 60.0;
    rt::Json extend = rt::Json::array();
    for (const auto& team : p.value("teams", rt::Json::array()))
        extend.push_back({{"team_name", team[0]},
                          {"team_logo", pictureUrl("picture:80x80:" + team[1].get<std::string>() + ":" +
                                                   team[0].get<std::string>().substr(0, 3))}});
    std::string picture = p.value("picture", "");
    if (picture.empty())
        picture = "picture:320x180:" + (c ? c->colour : std::string("2f90e6")) + ":" + p.value("pg_name", "");
    return {{"channel_id", c ? c->id : 0},
            {"channel_name", c ? c->name : ""},
            {"pg_id", p.value("pg_id", int64_t(0))},
            {"pg_name", p.value("pg_name", "")},
            {"pg_playtime", start},
            {"pg_endtime", start + p.value("minutes", 60) * 60.0},
            {"pg_picurl", pictureUrl(picture)},
            {"pg_addtype", p.value("pg_addtype", 1)},
            {"pg_subtitle", p.value("pg_subtitle", "")},
            {"pg_extend", extend}};
}

// The "programme" key itself is removed from the reply. If the id matches no programme, the banner
// goes out without the id and time fields.
rt::Json DemoCatalog::banner(const rt::Json& entry, double now) const {
    rt::Json out = expand(entry);
    if (entry.contains("programme")) {
        out.erase("programme");
        if (const rt::Json* p = programme(entry["programme"].get<int64_t>())) {
            rt::Json b = bill(*p, now);
            out["pg_id"] = b["pg_id"];
            out["channel_id"] = b["channel_id"];
            out["pg_playtime"] = b["pg_playtime"];
            out["pg_endtime"] = b["pg_endtime"];
        }
    }
    return out;
}

// page is at least 1 and perPageSize is 1 to 100 (default 30), so page 2 covers items 30 to 59.
// total_count is always the full length, and a page past the end has no items.
rt::Json DemoCatalog::paged(const rt::Json& list, const rt::Json& params, const char* key) const {
    int64_t page = std::max<int64_t>(1, integer(params, "page", 1));
    int64_t size = std::clamp<int64_t>(integer(params, "perPageSize", 30), 1, 100);
    rt::Json items = rt::Json::array();
    for (int64_t i = (page - 1) * size; i < int64_t(list.size()) && i < page * size; ++i)
        items.push_back(list[size_t(i)]);
    return {{key, items}, {"total_count", list.size()}};
}

// Dispatch is by exact name, and an unknown name is refused. The method is non-const because
// feedback, reservations and lottery turns change here. The four report commands store nothing and
// simply succeed.
rt::Json DemoCatalog::reply(const std::string& cmd, const rt::Json& params, double now) {
    if (cmd == "post_user_client")
        return ok({{"user_id", data_.value("user_id", 1)}});
    if (cmd == "get_text")
        return ok(expand(data_["configuration"]));
    if (cmd == "entry_adv")
        return ok(expand(data_["advertisement"]));
    if (cmd == "post_upgrade")
        return ok(expand(data_["upgrade"]));
    if (cmd == "post_user_gps" || cmd == "post_user_watching" || cmd == "post_user_record" || cmd == "post_route_log")
        return done();
    if (cmd == "channel_detail") {
        const Channel* c = channel(integer(params, "channel_id"));
        if (!c)
            return refused("频道不存在");
        auto live = onAir(*c, now);
        std::string base;
        {
            std::lock_guard lock(mutex_);
            base = appBase_;
        }
        return ok({{"channel", channelModel(*c, now)},
                   {"route", routes(*c)},
                   {"share_url", base + "/share/download?channel=" + std::to_string(c->id)},
                   {"share_title", c->name + " 正在直播"},
                   {"share_content", live ? "正在播出：" + live->name : c->name}});
    }
    if (cmd == "epg_list")
        return epgList(params, now);
    // The home lists name channel ids ("live", "top") and programme ids ("predate", "rows"). Ids
    // that match nothing are skipped, and "top" is left out when its channel is unknown.
    if (cmd == "index") {
        const rt::Json& home = data_["home"];
        rt::Json slides = rt::Json::array();
        for (const auto& b : data_["banners"])
            slides.push_back(banner(b, now));
        rt::Json list = rt::Json::array();
        for (const auto& id : home.value("live", rt::Json::array()))
            if (const Channel* c = channel(id.get<int64_t>()))
                list.push_back(liveItem(*c, now));
        rt::Json recommend = {{"list", list}};
        if (const Channel* top = channel(home.value("top", int64_t(0))))
            recommend["top"] = liveItem(*top, now);
        auto bills = [&](const char* key) {
            rt::Json out = rt::Json::array();
            for (const auto& id : home.value(key, rt::Json::array()))
                if (const rt::Json* p = programme(id.get<int64_t>()))
                    out.push_back(bill(*p, now));
            return out;
        };
        return ok({{"slide", slides},
                   {"category", expand(data_["home_shortcuts"])},
                   {"recommend", recommend},
                   {"predate_list", {{"programe_list", bills("predate")}}},
                   {"programe_list", {{"programe_list", bills("rows")}}}});
    }
    if (cmd == "channel_category")
        return ok(data_["channel_categories"]);
    if (cmd == "channel_list")
        return channelList(params, now);
    if (cmd == "programe_category") {
        rt::Json out = rt::Json::array();
        for (const auto& c : data_["programme_categories"])
            out.push_back({{"pc_id", c["pc_id"]}, {"pc_name", c["pc_name"]}});
        return ok(out);
    }
    // A pc_id of 0, or a missing one, takes every programme. Matches are sorted by start time
    // before paging. Category banners are looked up under the pc_id's decimal text, e.g. "3".
    if (cmd == "pc_index") {
        int64_t pcId = integer(params, "pc_id");
        rt::Json list = rt::Json::array();
        std::vector<rt::Json> found;
        for (const auto& p : data_["programmes"])
            if (p.value("pc_id", int64_t(0)) == pcId || pcId == 0)
                found.push_back(bill(p, now));
        std::sort(found.begin(), found.end(), [](const rt::Json& a, const rt::Json& b) {
            return a["pg_playtime"].get<double>() < b["pg_playtime"].get<double>();
        });
        for (auto& b : found)
            list.push_back(std::move(b));
        rt::Json slides = rt::Json::array();
        const rt::Json& byCategory = data_.value("category_banners", rt::Json::object());
        if (auto it = byCategory.find(std::to_string(pcId)); it != byCategory.end())
            for (const auto& b : *it)
                slides.push_back(banner(b, now));
        return ok({{"slide", slides}, {"programe_list", paged(list, params, "programe_list")}});
    }
    if (cmd == "get_programe_predate")
        return predate(params, now);
    if (cmd == "post_user_predate")
        return reserve(params);
    // Sample entries are dated minutes_ago before now, followed by entries posted to this server
    // in the order they came.
    if (cmd == "get_feedback") {
        rt::Json out = rt::Json::array();
        for (const auto& f : data_["feedback"])
            out.push_back({{"type", f.value("type", 2)},
                           {"content", f.value("content", "")},
                           {"time", int64_t(now) - f.value("minutes_ago", 0) * 60}});
        std::lock_guard lock(mutex_);
        for (const auto& f : feedback_)
            out.push_back(f);
        return ok(out);
    }
    // Missing content and whitespace-only content are both refused. Each post stores the user's
    // message (type 1) and a fixed answer (type 2) with the same time, in memory only.
    if (cmd == "post_feedback") {
        std::string content = text(params, "content");
        if (content.find_first_not_of(" \t\r\n") == std::string::npos)
            return refused("反馈内容不能为空");
        std::lock_guard lock(mutex_);
        feedback_.push_back({{"type", 1}, {"content", content}, {"time", int64_t(now)}});
        feedback_.push_back({{"type", 2}, {"content", "感谢您的反馈，我们会尽快处理。"}, {"time", int64_t(now)}});
        return done("反馈成功");
    }
    // No code is sent anywhere. get_lottery accepts only the code from verifyCode().
    if (cmd == "get_verycode")
        return isPhoneNumber(text(params, "phone_number")) ? done("验证码已发送") : refused("请输入正确的手机号码");
    if (cmd == "get_lottery") {
        if (!isPhoneNumber(text(params, "phone_number")))
            return refused("请输入正确的手机号码");
        if (text(params, "verify_code") != verifyCode())
            return refused("验证码错误");
        return done("领取成功");
    }
    // Each message's minutes_ago is replaced by an absolute time.
    if (cmd == "list_lottery") {
        rt::Json out = rt::Json::array();
        for (const auto& m : data_["messages"]) {
            rt::Json message = expand(m);
            message.erase("minutes_ago");
            message["time"] = now - m.value("minutes_ago", 0) * 60.0;
            out.push_back(message);
        }
        return ok(out);
    }
    if (cmd == "search_lottery")
        return searchLottery(params);
    if (cmd == "get_user_watching")
        return viewers(params);
    return refused("未知的命令");
}

std::string DemoCatalog::verifyCode() const {
    return data_.value("verify_code", "123456");
}

// An unknown channel gives an empty paged list, not a refusal.
rt::Json DemoCatalog::epgList(const rt::Json& params, double now) const {
    const Channel* c = channel(integer(params, "channel_id"));
    rt::Json list = rt::Json::array();
    if (c) {
        double today = dayStart(now);
        std::vector<double> days;
        std::string date = text(params, "date");
        if (date.empty()) {
            // The player's list: today and tomorrow.
            days = {today, today + kDay};
        } else {
            // "YYYY-MM-dd" with a week-based year: the month and day decide among the days the data covers.
            std::string monthDay = date.size() >= 5 ? date.substr(date.size() - 5) : date;
            for (int d = -1; d <= 7; ++d)
                if (device::DateFormatter::formatFixed("MM-dd", today + d * kDay + 43200) == monthDay)
                    days.push_back(today + d * kDay);
        }
        for (double start : days)
            for (const auto& e : day(*c, start))
                list.push_back({{"channel_id", c->id},
                                {"channel_name", c->name},
                                {"epg_id", e.epgId},
                                {"epg_name", e.name},
                                {"epg_playtime", e.start},
                                {"epg_endtime", e.end}});
    }
    return ok(paged(list, params, "epg_list"));
}

// Without a "page" parameter, every category is returned with its channels. With one, a cat_id of
// 0 or a missing one pages all channels.
rt::Json DemoCatalog::channelList(const rt::Json& params, double now) const {
    auto channelsOf = [&](int64_t catId) {
        rt::Json out = rt::Json::array();
        for (const auto& c : channels_)
            if (catId == 0 || c.catId == catId)
                out.push_back(channelModel(c, now));
        return out;
    };
    if (!params.contains("page")) {
        // The guide's form: every category with its channels, no paging.
        rt::Json out = rt::Json::array();
        for (const auto& cat : data_["channel_categories"])
            out.push_back({{"cat_id", cat["cat_id"]},
                           {"cat_name", cat["cat_name"]},
                           {"channel_list", channelsOf(cat["cat_id"].get<int64_t>())}});
        return ok(out);
    }
    return ok(paged(channelsOf(integer(params, "cat_id")), params, "channel_list"));
}

// Callers must hold mutex_. For mix_id 5 the base is 100 + 185 = 285, and matching entries in
// reservations_ are added to it.
int64_t DemoCatalog::reservationCount(int64_t channelId, int64_t mixId, int64_t preType) const {
    // A steady crowd per programme, plus this server's own reservations.
    return 100 + (mixId * 37) % 900 + int64_t(reservations_.count({channelId, mixId, preType}));
}

// With pre_type 2, mix_id is a programme's pg_id. Otherwise it is an epg id, searched from
// yesterday to a week ahead on the given channel. The count is keyed by the reply's channel_id.
rt::Json DemoCatalog::predate(const rt::Json& params, double now) {
    int64_t channelId = integer(params, "channel_id");
    int64_t mixId = integer(params, "mix_id");
    int64_t preType = integer(params, "pre_type");
    rt::Json data;
    if (preType == 2) {
        const rt::Json* p = programme(mixId);
        if (!p)
            return refused("节目不存在");
        data = bill(*p, now);
    } else {
        const Channel* c = channel(channelId);
        if (!c)
            return refused("节目不存在");
        // The break leaves only the inner loop; the is_null() test stops the outer one.
        for (int d = -1; d <= 7 && data.is_null(); ++d)
            for (const auto& e : day(*c, dayStart(now) + d * kDay))
                if (e.epgId == mixId) {
                    data = {{"channel_id", c->id},
                            {"channel_name", c->name},
                            {"pg_id", e.epgId},
                            {"pg_name", e.name},
                            {"pg_playtime", e.start},
                            {"pg_endtime", e.end},
                            {"pg_picurl", pictureUrl("picture:320x180:" + c->colour + ":" + e.name)},
                            {"pg_addtype", 1},
                            {"pg_subtitle", c->name},
                            {"pg_extend", rt::Json::array()}};
                    break;
                }
        if (data.is_null())
            return refused("节目不存在");
    }
    std::lock_guard lock(mutex_);
    data["count"] = reservationCount(data["channel_id"].get<int64_t>(), mixId, preType);
    return ok(data);
}

// pre_status "0" reserves and "1" cancels; any other value is refused. The channel must exist,
// mix_id must be positive and pre_type must be 1 or 2. mix_id is not looked up, and cancelling an
// absent reservation still succeeds.
rt::Json DemoCatalog::reserve(const rt::Json& params) {
    int64_t channelId = integer(params, "channel_id");
    int64_t mixId = integer(params, "mix_id");
    int64_t preType = integer(params, "pre_type");
    std::string status = text(params, "pre_status");
    if (!channel(channelId) || mixId <= 0 || (preType != 1 && preType != 2))
        return refused("节目不存在");
    std::lock_guard lock(mutex_);
    if (status == "1") {
        reservations_.erase({channelId, mixId, preType});
        return done("取消成功");
    }
    if (status != "0")
        return refused("参数错误");
    reservations_.insert({channelId, mixId, preType});
    return done("预约成功");
}

rt::Json DemoCatalog::searchLottery(const rt::Json& params) {
    // The command names no ticket, so each device sees the outcomes in turn: a win first, then a draw still to
    // come, then a miss.
    int turn = 0;
    {
        std::lock_guard lock(mutex_);
        // Each device_id has its own counter, so a fourth ask (3 % 3 = 0) wins again.
        turn = lotteryAsks_[text(params, "device_id")]++ % 3;
    }
    const rt::Json& lottery = data_["lottery"];
    if (turn == 0)
        return ok(expand(lottery["winning"]));
    if (turn == 1)
        return ok(expand(lottery["pending"]));
    // The third turn succeeds with no "data".
    return done();
}

// Each sample viewer is placed "east" and "north" degrees from the asker. Non-finite or
// out-of-range coordinates fall back to the default centre. A viewer gets a channel name and
// picture only when its channel is known.
rt::Json DemoCatalog::viewers(const rt::Json& params) const {
    // Around wherever the asker is; the map's own centre when it sends nothing usable.
    double x = real(params, "user_gps_x", 116.397), y = real(params, "user_gps_y", 39.909);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 180 || std::fabs(y) > 90)
        x = 116.397, y = 39.909;
    rt::Json out = rt::Json::array();
    for (const auto& v : data_["viewers"]) {
        int64_t channelId = v.value("channel_id", int64_t(0));
        const Channel* c = channel(channelId);
        rt::Json viewer = {{"user_id", v.value("user_id", int64_t(0))},
                           {"channel_id", channelId},
                           {"user_gps_x", x + v.value("east", 0.0)},
                           {"user_gps_y", y + v.value("north", 0.0)}};
        if (c) {
            viewer["channel_name"] = c->name;
            viewer["channel_picurl"] = pictureUrl("picture:120x120:" + c->colour + ":" + c->name);
        }
        out.push_back(viewer);
    }
    return ok(out);
}

// One entry per channel, in data order, using the same stream ids that routes() puts in URLs.
std::vector<DemoCatalog::StreamLook> DemoCatalog::streams() const {
    std::vector<StreamLook> out;
    for (const auto& c : channels_)
        out.push_back({streamId(c.id), c.name, c.colour, c.tone});
    return out;
}
