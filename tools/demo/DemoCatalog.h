#pragma once

#include "platform/rt/Json.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The demo application server's answers: the sample data set of resources/demo, turned into the reply of each
// command of the request road. Programme times are kept as day offsets and clock times and made absolute for the
// moment of each request, so the data always looks current. Reservations, feedback and claimed tickets made
// through the commands are kept for the life of the object. Safe from several threads.
class DemoCatalog {
public:
    // What a channel's stream looks like: the stream server draws it.
    struct StreamLook {
        std::string id; // the stream id in the channel's routes
        std::string name;
        std::string colour; // "rrggbb"
        int tone = 440;     // Hz
    };

    static constexpr const char* kDefaultFile = "demo/demo.json";

    // Reads the data set; nothing, with the reason, when it cannot be read or lacks a part.
    static std::unique_ptr<DemoCatalog> load(const std::filesystem::path& file, std::string* error = nullptr);

    // Where pictures and pages ("http://127.0.0.1:PORT" of the application server) and streams are served.
    void setBases(std::string appBase, std::string streamBase);

    // The reply of one command ({"code", "msg", "data"}), at `now` (seconds since 1970), for the device that asked.
    // An unknown command gets a "code" other than 0.
    rt::Json reply(const std::string& cmd, const rt::Json& params, double now);

    // The commands that reply() answers.
    static const std::vector<std::string>& commands();

    // The SMS code a claim of the campaign must carry.
    std::string verifyCode() const;

    std::vector<StreamLook> streams() const;
    // The stream id of a channel's streams.
    static std::string streamId(int64_t channelId);
    // The address of a drawn picture for a "picture:WxH:RRGGBB:caption" or "qr:CODE" text.
    std::string pictureUrl(const std::string& picture) const;

    // The start of the local day that holds `now`.
    static double dayStart(double now);

private:
    struct Slot {
        int minute = 0; // minutes after midnight
        std::string name;
    };
    struct Channel {
        int64_t id = 0;
        int64_t catId = 0;
        std::string name;
        std::string colour;
        int tone = 440;
        rt::Json routes;
        std::vector<Slot> schedule;
    };
    struct Entry { // one guide entry of one day
        int64_t epgId = 0;
        std::string name;
        double start = 0;
        double end = 0;
    };

    explicit DemoCatalog(rt::Json data) : data_(std::move(data)) {}
    bool index(std::string* error);

    rt::Json expand(const rt::Json& value) const;
    const Channel* channel(int64_t id) const;
    std::vector<Entry> day(const Channel& channel, double dayStart) const;
    std::optional<Entry> onAir(const Channel& channel, double now) const;
    rt::Json channelModel(const Channel& channel, double now) const;
    rt::Json routes(const Channel& channel) const;
    rt::Json liveItem(const Channel& channel, double now) const;
    rt::Json bill(const rt::Json& programme, double now) const;
    const rt::Json* programme(int64_t pgId) const;
    rt::Json banner(const rt::Json& entry, double now) const;
    rt::Json paged(const rt::Json& list, const rt::Json& params, const char* key) const;

    rt::Json epgList(const rt::Json& params, double now) const;
    rt::Json channelList(const rt::Json& params, double now) const;
    rt::Json predate(const rt::Json& params, double now);
    rt::Json reserve(const rt::Json& params);
    rt::Json searchLottery(const rt::Json& params);
    rt::Json viewers(const rt::Json& params) const;
    int64_t reservationCount(int64_t channelId, int64_t mixId, int64_t preType) const; // under mutex_

    rt::Json data_;
    std::vector<Channel> channels_;
    std::string appBase_ = "http://127.0.0.1";
    std::string streamBase_ = "http://127.0.0.1";

    mutable std::mutex mutex_;
    std::set<std::tuple<int64_t, int64_t, int64_t>> reservations_; // channel, mix id, type
    std::vector<rt::Json> feedback_;                               // added through "post_feedback"
    std::map<std::string, int> lotteryAsks_;                       // per device: which outcome comes next
};
