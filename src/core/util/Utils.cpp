/*
 * Gathers application helpers that need no views: the bundle version and identifier, a network
 * code, JSON cache files and keyed archives, date texts, the programme state of a time span, the
 * device model name and a mobile-number check. Most of them are thin calls into the platform
 * layer, and only the programme state reads the reservation database, only for a programme that
 * has not started yet.
 */
#include "core/util/Utils.h"

#include "core/db/DBHelper.h"
#include "platform/device/DateFormatter.h"
#include "platform/device/Device.h"
#include "platform/rt/Clock.h"
#include "platform/store/CacheFiles.h"
#include "platform/store/KeyedArchive.h"

#include <unordered_map>

namespace {

// Both archive helpers use this one key, so returnDictionaryWithData reads back only data archived
// by returnDataWithDictionary.
constexpr const char* kArchiveKey = "dataSource";

// Turns each "Y" outside quoted literals into "y".
std::string calendarYearPattern(const std::string& pattern) {
    std::string out = pattern;
    bool quoted = false;
    // A quote toggles literal mode, so "'Year' YYYY" keeps the literal and becomes "'Year' yyyy";
    // a doubled quote toggles twice and leaves the mode as it was.
    for (char& c : out) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == 'Y')
            c = 'y';
    }
    return out;
}

} // namespace

std::optional<std::string> Utils::appVersion() {
    auto bundle = device::Device::bundle();
    if (bundle.shortVersion)
        return bundle.shortVersion;
    return bundle.version;
}

std::string Utils::appIdentifier() {
    return device::Device::bundle().identifier;
}

int64_t Utils::netType() {
    switch (device::Device::networkKind()) {
    case device::NetworkKind::None:
        return 0;
    case device::NetworkKind::Cellular2G:
        return 1;
    case device::NetworkKind::Cellular3G:
        return 2;
    case device::NetworkKind::Cellular4G:
        return 3;
    default:
        return 4;
    }
}

bool Utils::setLocalFileCache(const rt::Json& dictionary, const std::string& fileName) {
    // Only JSON objects are cached: an array or a scalar is refused before any file is touched.
    if (!dictionary.is_object())
        return false;
    return store::CacheFiles::write(fileName, dictionary);
}

std::optional<rt::Json> Utils::getLocalFileCache(const std::string& fileName) {
    auto object = store::CacheFiles::read(fileName);
    // A file that parses to anything other than an object reads as nothing, the same as when no
    // file could be read.
    if (!object || !object->is_object())
        return std::nullopt;
    return object;
}

std::string Utils::returnDataWithDictionary(const rt::Json& dictionary) {
    return store::KeyedArchive::archive(kArchiveKey, dictionary);
}

std::optional<rt::Json> Utils::returnDictionaryWithData(std::string_view data) {
    return store::KeyedArchive::unarchive(data, kArchiveKey);
}

std::string Utils::stringTimeFromDate(const std::string& dateFormat, double secondsSince1970) {
    return device::DateFormatter::format(calendarYearPattern(dateFormat), secondsSince1970);
}

std::string Utils::dayKeyFromDate(double secondsSince1970) {
    return device::DateFormatter::formatFixed("yyyy-MM-dd", secondsSince1970);
}

double Utils::currentTime() {
    return rt::now();
}

BillState Utils::computeBillState(int64_t channelId, double startTime, double endTime) {
    // With now at 100, start 90 and end 120 is live, while start 110 and end 120 asks the
    // database. Start 50 and end 80 is ended, and so is a span still ahead whose end is not after
    // its start.
    double now = rt::now();
    // The start is inclusive and the end exclusive, so at exactly the end time the programme
    // counts as ended.
    if (startTime <= now && now < endTime)
        return BillStateLive;
    if (startTime < endTime && now < startTime) {
        auto& db = DBHelper::sharedDBManage();
        // The lookup uses only the channel and start texts, so the end time plays no part in
        // whether a reservation is found.
        bool reserved = db.bookExist(DBHelper::textOfChannelId(channelId), DBHelper::textOfStartTime(startTime));
        return reserved ? BillStateReserved : BillStateReservable;
    }
    return BillStateEnded;
}

std::string Utils::getCurrentDeviceModel() {
    static const std::unordered_map<std::string, std::string> names = {
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "Verizon iPhone 4"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"},
        {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5C"},
        {"iPhone5,4", "iPhone 5C"},
        {"iPhone6,1", "iPhone 5S"},
        {"iPhone6,2", "iPhone 5S"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6s"},
        {"iPhone8,2", "iPhone 6s Plus"},
        {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 (32nm)"},
        {"iPad2,5", "iPad mini (WiFi)"},
        {"iPad2,6", "iPad mini (GSM)"},
        {"iPad2,7", "iPad mini (CDMA)"},
        {"iPad3,1", "iPad 3(WiFi)"},
        {"iPad3,2", "iPad 3(CDMA)"},
        {"iPad3,3", "iPad 3(4G)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (4G)"},
        {"iPad3,6", "iPad 4 (CDMA)"},
        {"iPad4,1", "iPad Air"},
        {"iPad4,2", "iPad Air"},
        {"iPad4,3", "iPad Air"},
        {"iPad5,3", "iPad Air 2"},
        {"iPad5,4", "iPad Air 2"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
        {"iPad4,4", "iPad mini 2"},
        {"iPad4,5", "iPad mini 2"},
        {"iPad4,6", "iPad mini 2"},
        {"iPad4,7", "iPad mini 3"},
        {"iPad4,8", "iPad mini 3"},
        {"iPad4,9", "iPad mini 3"},
    };
    // A machine name missing from the table comes back unchanged instead of as an empty or generic
    // name.
    std::string machine = device::Device::machineName();
    auto it = names.find(machine);
    return it == names.end() ? machine : it->second;
}

bool Utils::isValidateMobile(std::string_view text) {
    // The text must be eleven ASCII digits starting with 1, so "12345678901" passes, while a
    // ten-digit text or one with a leading "+" fails.
    if (text.size() != 11 || text[0] != '1')
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
