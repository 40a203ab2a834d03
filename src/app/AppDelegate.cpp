#include "app/AppDelegate.h"

#include "core/db/DBHelper.h"
#include "core/util/Utils.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/svc/LocalNotification.h"
#include "platform/svc/PushClient.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kReminderKey = "OMBRATV_LOCAL_NOTIFICATION_KEY";

struct Reminder {
    double fireDate;
    std::string body;
    rt::Json userInfo;
};

std::optional<std::string> textAt(const rt::Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The start text read as a whole number of seconds: the fraction is dropped, not rounded.
std::optional<int64_t> wholeSeconds(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first)
        return std::nullopt;
    return value;
}

std::vector<Reminder> remindersFrom(const std::vector<rt::Json>& rows, double now) {
    std::vector<Reminder> reminders;
    for (const auto& row : rows) {
        auto start = textAt(row, "pg_playtime");
        auto seconds = start ? wholeSeconds(*start) : std::nullopt;
        if (!seconds || static_cast<double>(*seconds) <= now)
            continue;
        std::string name = textAt(row, "pg_name").value_or(textAt(row, "pg_subtitle").value_or("无节目名称"));
        Reminder r;
        r.fireDate = static_cast<double>(*seconds);
        r.body = "您预约的《" + name + "》即将播放...";
        r.userInfo = {{"pushType", 4}, {"name", name}, {"channel_id", textAt(row, "channel_id").value_or("")}};
        reminders.push_back(std::move(r));
    }
    return reminders;
}

} // namespace

AppDelegate& AppDelegate::instance() {
    static AppDelegate delegate;
    return delegate;
}

void AppDelegate::resetForLaunch() {
    window_.reset();
    showNetworkWarning_ = false;
    ++reminderRebuild_;
}

void AppDelegate::registerLocalNotifications() {
    const uint64_t rebuild = ++reminderRebuild_;
    rt::postToGlobal([rebuild] {
        auto reminders = remindersFrom(DBHelper::sharedDBManage().chaeckBookData(), Utils::currentTime());
        rt::postToMain([rebuild, reminders = std::move(reminders)] {
            AppDelegate& self = instance();
            if (rebuild != self.reminderRebuild_)
                return; // a newer rebuild has read the table since; it clears and schedules for both
            auto& push = svc::PushClient::shared();
            push.clearAllLocalNotifications();
            size_t scheduled = 0;
            for (const auto& r : reminders)
                if (push.setLocalNotification(r.fireDate, r.body, 1, "打开", kReminderKey, r.userInfo,
                                              svc::LocalNotification::kDefaultSoundName))
                    ++scheduled;
            OMBRA_LOG("{} reminders scheduled of {}", scheduled, reminders.size());
        });
    });
}
