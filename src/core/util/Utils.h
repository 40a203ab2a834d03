#pragma once

#include "platform/rt/Json.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class Image;
}

// The programme state kept in channel_state.
enum BillState : int64_t { BillStateEnded = 0, BillStateLive = 1, BillStateReservable = 2, BillStateReserved = 3 };

// Application-wide helpers: version and bundle identifier, network type, the file cache of reply
// dictionaries, time texts, programme states, the device model name and the mobile-number check.
class Utils {
public:
    // The short version, else the build; nothing when the bundle has neither.
    static std::optional<std::string> appVersion();
    static std::string appIdentifier();

    // 0 none, 1 2G, 2 3G, 3 4G, 4 any other kind (Wi-Fi, LTE, wire).
    static int64_t netType();

    // The cache file of a reply dictionary in the caches folder, written atomically; a failed write leaves
    // the old file.
    static bool setLocalFileCache(const rt::Json& dictionary, const std::string& fileName);
    static std::optional<rt::Json> getLocalFileCache(const std::string& fileName);
    static std::string returnDataWithDictionary(const rt::Json& dictionary);
    static std::optional<rt::Json> returnDictionaryWithData(std::string_view data);

    // The time as text for the person, in the device's locale and time zone; the pattern comes first. A year
    // written "Y" is formatted as the calendar year, never the neighbouring year's number.
    static std::string stringTimeFromDate(const std::string& dateFormat, double secondsSince1970);
    // The day key ("2024-12-31") that goes to the server and into the store: the device's time zone, but the
    // Gregorian calendar and ASCII digits whatever the locale, so a key never depends on the desktop's language.
    static std::string dayKeyFromDate(double secondsSince1970);
    static double currentTime();

    // Reads the database when the programme has not started: call it off the main thread.
    static BillState computeBillState(int64_t channelId, double startTime, double endTime);

    static std::string getCurrentDeviceModel();
    static bool isValidateMobile(std::string_view text);

    // Shares to 0 WeChat moments, 1 WeChat friends, 2 Weibo or 3 QQ. A missing WeChat or QQ client, a link
    // that is not http or https, or a failed share ends in a text notice; success goes to `success` when given
    // (only ever with true), else to the notice "分享成功". A cancelled share says nothing. Main thread only.
    static void jumpSharePlatform(unsigned platform, const std::string& shareTitle, const std::string& shareDesc,
                                  const std::string& shareUrl, std::shared_ptr<const ui::Image> shareImage,
                                  std::function<void(bool)> success);
    // The short text notice on the key window, gone 0.6 s later. Main thread only.
    static void showTextHudString(const std::string& text);
    // A picture of the size (scale 1) filled edge to edge with the colour.
    static std::shared_ptr<ui::Image> getColorImage(const ui::Color& color, ui::Size size);

    // The in-house build reports "company", the store build "AppStore".
    static constexpr const char* kInHouseIdentifier = "com.plov.marlo";
};
