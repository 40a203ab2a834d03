#include "app/AppDelegate.h"

#include "app/AdViewController.h"
#include "app/AppWiring.h"
#include "app/MainTabBarController.h"
#include "core/db/DBHelper.h"
#include "core/model/ModelMapper.h"
#include "core/model/NotificationModel.h"
#include "core/util/Utils.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/svc/Application.h"
#include "platform/svc/LocalNotification.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/PushClient.h"
#include "platform/svc/RatingPrompt.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kReminderKey = "OMBRATV_LOCAL_NOTIFICATION_KEY";

// A rebuild that found the store closed reads it again each time the store may try to open again, until it
// opens; any other operation that opens it first rebuilds at once.
constexpr double kReminderRetry = DBHelper::kReopenAfter + 1;

std::optional<std::string> textAt(const rt::Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The number a start text begins with, read whatever the locale's decimal mark: as a whole number of seconds
// (the fraction dropped, not rounded) or as seconds with their fraction.
template <typename Number> std::optional<Number> leadingNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    Number value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first || !std::isfinite(double(value)))
        return std::nullopt;
    return value;
}

// One reminder per reservation still ahead, as the scheduler is to fire it.
std::vector<svc::LocalNotification> remindersFrom(const std::vector<rt::Json>& rows, double now) {
    std::vector<svc::LocalNotification> reminders;
    for (const auto& row : rows) {
        auto start = textAt(row, "pg_playtime");
        auto seconds = start ? leadingNumber<int64_t>(*start) : std::nullopt;
        // Still ahead by its whole start, fraction included: one due within this second is kept, and is then
        // presented at once, its whole-second fire date having passed.
        if (!seconds || leadingNumber<double>(*start).value_or(static_cast<double>(*seconds)) <= now)
            continue;
        std::string name = textAt(row, "pg_name").value_or(textAt(row, "pg_subtitle").value_or("无节目名称"));
        svc::LocalNotification n;
        n.fireDate = static_cast<double>(*seconds);
        n.alertBody = "您预约的《" + name + "》即将播放...";
        n.alertAction = "打开";
        n.applicationIconBadgeNumber = 1;
        n.soundName = svc::LocalNotification::kDefaultSoundName;
        n.identifier = kReminderKey;
        n.userInfo = {{"pushType", 4}, {"name", name}, {"channel_id", textAt(row, "channel_id").value_or("")}};
        reminders.push_back(std::move(n));
    }
    return reminders;
}

} // namespace

AppDelegate::AppDelegate() : tabScreens_(TabScreens::standard()) {}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    static const std::shared_ptr<AppDelegate> delegate(new AppDelegate);
    return delegate;
}

AppDelegate& AppDelegate::instance() {
    return *shared();
}

void AppDelegate::resetForLaunch() {
    window_.reset();
    AppState::shared().resetForLaunch();
    ++reminderRebuild_;
    reminderRetry_.reset();
    remindersUnreadSince_.reset();
    keys_ = ServiceKeys();
    tabScreens_ = TabScreens::standard();
    mapManager_ = svc::MapManager();
}

bool AppDelegate::didFinishLaunching(const svc::LaunchOptions& options) {
    AppWiring::install();
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->setBackgroundColor(ui::Color::black());
    window_->setRootViewController(AdViewController::create(tabScreens_));
    window_->makeKeyAndVisible();

    ui::StatusBar::setHidden(false, ui::StatusBarAnimation::None);

    std::string error;
    if (!mapManager_.start(keys_.mapKey, &error))
        OMBRA_LOG("map manager start failed: {}", error);

    shareConfig();

    auto& app = svc::Application::shared();
    app.setApplicationIconBadgeNumber(0);

    auto& push = svc::PushClient::shared();
    push.registerForRemoteNotifications(svc::PushClient::Badge | svc::PushClient::Sound | svc::PushClient::Alert);
    rt::Json launchOptions = rt::Json::object();
    if (options.localNotification)
        launchOptions["localNotification"] = options.localNotification->userInfo;
    if (options.remoteNotification)
        launchOptions["remoteNotification"] = *options.remoteNotification;
    const char* channel = Utils::appIdentifier() == Utils::kInHouseIdentifier ? "ombratv_company" : "ombratv";
    push.setup(launchOptions, keys_.pushAppKey, channel, false);

    pushNotificationData(options.localNotification ? std::optional<rt::Json>(options.localNotification->userInfo)
                                                   : std::nullopt);

    push.setLogEnabled(false);

    auto& rating = svc::RatingPrompt::shared();
    rating.setAppId(keys_.storeId);
    rating.setDaysUntilPrompt(5);
    rating.setUsesUntilPrompt(2);
    rating.setSignificantEventsUntilPrompt(-1);
    rating.setTimeBeforeReminding(2);
    rating.setDebug(false);
    rating.appLaunched(true);

    // The desktop keeps no reminder across runs, as the phone's system did: reservations still ahead, stored by
    // an earlier run, get theirs again.
    DBHelper::sharedDBManage().setReopenedHandler([] {
        if (instance().remindersUnreadSince_)
            instance().registerLocalNotifications();
    });
    registerLocalNotifications();
    return true;
}

void AppDelegate::shareConfig() {
    using svc::SharePlatform;
    const ServiceKeys keys = keys_;
    svc::ShareService::shared().registerApp(keys.shareAppKey,
                                            {SharePlatform::WeChatTimeline, SharePlatform::WeChatSession,
                                             SharePlatform::QQFriend, SharePlatform::SinaWeibo},
                                            [keys](SharePlatform platform, svc::SharePlatformConfig& config) {
                                                switch (platform) {
                                                case SharePlatform::QQFriend:
                                                    config.appId = keys.qqAppId;
                                                    config.appKey = keys.qqAppKey;
                                                    config.authType = "both";
                                                    break;
                                                case SharePlatform::WeChatTimeline:
                                                case SharePlatform::WeChatSession:
                                                    config.appId = keys.wechatAppId;
                                                    config.appSecret = keys.wechatAppSecret;
                                                    break;
                                                case SharePlatform::SinaWeibo:
                                                    config.appKey = keys.weiboAppKey;
                                                    config.appSecret = keys.weiboAppSecret;
                                                    config.redirectUri = keys.weiboRedirectUri;
                                                    config.authType = "both";
                                                    break;
                                                }
                                            });
    svc::WXApi::registerApp(keys.wechatAppId);
}

void AppDelegate::pushNotificationData(const std::optional<rt::Json>& payload) {
    svc::Application::shared().setApplicationIconBadgeNumber(0);
    if (payload && payload->is_object()) {
        auto type = payload->find("pushType");
        if (type != payload->end() && type->is_null())
            return;
    }
    auto model = payload ? ModelMapper::makeShared<NotificationModel>(*payload) : nullptr;
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (auto launch = std::dynamic_pointer_cast<AdViewController>(root))
        launch->pushNotificationChannel(std::move(model));
    else if (auto shell = std::dynamic_pointer_cast<MainTabBarController>(root))
        shell->pushNotificationChannel(std::move(model), false);
}

void AppDelegate::willEnterForeground() {
    svc::Application::shared().setApplicationIconBadgeNumber(0);
    svc::PushClient::shared().clearAllLocalNotifications();
    // Reminders of reservations still ahead are scheduled again at once rather than lost until the next change.
    registerLocalNotifications();
}

void AppDelegate::didRegisterForRemoteNotifications(const std::string& deviceToken) {
    svc::PushClient::shared().registerDeviceToken(deviceToken);
    // The token identifies the device: only its presence goes to the console.
    OMBRA_LOG("APNs -> device token received ({} characters)", deviceToken.size());
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
    OMBRA_LOG("APNs register error:{}", error);
}

void AppDelegate::didReceiveRemoteNotification(const rt::Json& userInfo) {
    svc::PushClient::shared().handleRemoteNotification(userInfo);
}

void AppDelegate::didReceiveRemoteNotification(const rt::Json& userInfo,
                                               const std::function<void(svc::BackgroundFetchResult)>& completion) {
    // Only a notification the user opened from outside is routed; one arriving in front is not.
    if (svc::Application::shared().state() == svc::Application::State::Inactive)
        pushNotificationData(userInfo);
    if (completion)
        completion(svc::BackgroundFetchResult::NewData);
    svc::PushClient::shared().handleRemoteNotification(userInfo);
}

void AppDelegate::didReceiveLocalNotification(const svc::LocalNotification& notification) {
    svc::Application::shared().setApplicationIconBadgeNumber(0);
    pushNotificationData(notification.userInfo);
}

bool AppDelegate::openURL(const std::string& url, const std::string& sourceApplication) {
    bool handled = svc::WXApi::handleOpenURL(url, shared());
    // Asked without a source (the older way), the answer is the interface's; otherwise it is always yes.
    return sourceApplication.empty() ? handled : true;
}

void AppDelegate::registerLocalNotifications() {
    const uint64_t rebuild = ++reminderRebuild_;
    rt::postToGlobal([rebuild, unreadSince = remindersUnreadSince_] {
        auto& db = DBHelper::sharedDBManage();
        const double readAt = Utils::currentTime();
        auto rows = db.chaeckBookData();
        const bool read = db.isOpen();
        // While the store could not be read, programmes began that were still ahead at the failed read: they
        // are kept, and remind at once below. Those that began before it are not.
        auto reminders = remindersFrom(rows, unreadSince ? std::min(*unreadSince, readAt) : readAt);
        rt::postToMain([rebuild, read, readAt, reminders = std::move(reminders)] {
            AppDelegate& self = instance();
            if (rebuild != self.reminderRebuild_)
                return; // a newer rebuild has read the table since; it clears and schedules for both
            if (!read) {
                // The store could not be opened (another program holds it): what is scheduled stays, and the
                // table is read again when the store opens.
                if (!self.remindersUnreadSince_) {
                    self.remindersUnreadSince_ = readAt;
                    OMBRA_LOG("no reminders scheduled yet: the database could not be read; reading it again once "
                              "it opens");
                }
                self.reminderRetry_ =
                    rt::Timer::create(kReminderRetry, false, [] { instance().registerLocalNotifications(); });
                return;
            }
            self.remindersUnreadSince_.reset();
            self.reminderRetry_.reset();
            auto& push = svc::PushClient::shared();
            push.clearAllLocalNotifications();
            size_t scheduled = 0;
            for (const auto& n : reminders) {
                if (n.fireDate <= Utils::currentTime()) {
                    // Its start came after the table was first tried and before the reminders could be
                    // scheduled (a busy start, a store held by another program): it reminds at once, not never.
                    svc::LocalNotifications::shared().presentNow(n);
                    ++scheduled;
                } else if (push.setLocalNotification(n.fireDate, n.alertBody, n.applicationIconBadgeNumber,
                                                     n.alertAction, n.identifier, n.userInfo, n.soundName)) {
                    ++scheduled;
                }
            }
            OMBRA_LOG("{} reminders scheduled of {}", scheduled, reminders.size());
        });
    });
}
