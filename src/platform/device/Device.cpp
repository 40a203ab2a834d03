/*
 * Answers questions about the device. Each answer comes from an override in one mutex-guarded
 * struct when that override is set, otherwise from the system: /sys network interfaces, uname,
 * sysconf and ICU. resetOverrides empties the struct, bundle and screen included. setNetworkKind
 * posts kNetworkChangedNotification when the effective kind changes.
 */
#include "platform/device/Device.h"

#include "platform/rt/NotificationCenter.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <sys/utsname.h>
#include <system_error>
#include <thread>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace device {

namespace fs = std::filesystem;

namespace {

struct Facts {
    BundleInfo bundle;
    ScreenInfo screen;
    std::optional<NetworkKind> network;
    std::optional<std::string> machine;
    std::optional<std::string> locale;
    std::optional<std::string> timeZone;
    std::optional<std::string> carrier;
};

std::mutex factsMutex;
// This is a function-local static built on first use, and every read and write of it holds
// factsMutex.
Facts& facts() {
    static Facts f;
    return f;
}

// A missing or unreadable file gives an empty string.
std::string readLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool fileContains(const fs::path& path, const std::string& needle) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

NetworkKind kindOfInterface(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    // Either entry under the interface's sysfs directory marks it as wireless.
    if (fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec))
        return NetworkKind::WiFi;
    // Modems show as wwan devices; their generation is not told, so they count as 4G.
    if (fileContains(dir / "uevent", "DEVTYPE=wwan") || startsWith(name, "wwan") || startsWith(name, "rmnet") ||
        startsWith(name, "ppp") || startsWith(name, "ccmni"))
        return NetworkKind::Cellular4G;
    // Anything up that is neither wireless nor a modem counts as wired, tunnels and virtual links
    // included.
    return NetworkKind::Wired;
}

// Orders kinds for choosing among interfaces: WiFi over wired over cellular and any other kind,
// with None lowest.
int rank(NetworkKind kind) {
    switch (kind) {
    case NetworkKind::WiFi:
        return 3;
    case NetworkKind::Wired:
        return 2;
    case NetworkKind::None:
        return 0;
    default:
        return 1;
    }
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

BundleInfo Device::bundle() {
    std::lock_guard lock(factsMutex);
    return facts().bundle;
}

void Device::setBundle(const BundleInfo& info) {
    std::lock_guard lock(factsMutex);
    facts().bundle = info;
}

ScreenInfo Device::screen() {
    std::lock_guard lock(factsMutex);
    return facts().screen;
}

void Device::setScreen(const ScreenInfo& screen) {
    std::lock_guard lock(factsMutex);
    facts().screen = screen;
}

NetworkKind Device::networkKind() {
    {
        std::lock_guard lock(factsMutex);
        if (facts().network)
            return *facts().network;
    }
    // The lock is released before this point, so the sysfs reads do not hold factsMutex.
    return readInterfaces();
}

void Device::setNetworkKind(std::optional<NetworkKind> kind) {
    // Both values are effective kinds. With only eth0 up, clearing a WiFi override changes WiFi to
    // Wired and posts; setting Wired there posts nothing.
    NetworkKind before = networkKind();
    {
        std::lock_guard lock(factsMutex);
        facts().network = kind;
    }
    NetworkKind after = networkKind();
    if (before != after)
        rt::NotificationCenter::instance().post(kNetworkChangedNotification, {{"kind", int(after)}});
}

NetworkKind Device::readInterfaces(const fs::path& sysClassNet) {
    std::error_code ec;
    NetworkKind best = NetworkKind::None;
    // A missing directory sets ec and yields no entries, so the result is None.
    for (const auto& entry : fs::directory_iterator(sysClassNet, ec)) {
        std::string name = entry.path().filename().string();
        if (name == "lo")
            continue;
        std::string state = readLine(entry.path() / "operstate");
        // Tunnels and some virtual links report "unknown" while carrying traffic; trust their carrier then.
        bool up = state == "up" || (state == "unknown" && readLine(entry.path() / "carrier") == "1");
        if (!up)
            continue;
        NetworkKind kind = kindOfInterface(entry.path(), name);
        // The strict comparison keeps the first interface found among equal ranks. With wlan0 and
        // eth0 both up, the result is WiFi.
        if (rank(kind) > rank(best))
            best = kind;
    }
    return best;
}

std::string Device::machineName() {
    {
        std::lock_guard lock(factsMutex);
        if (facts().machine)
            return *facts().machine;
    }
    struct utsname u {};
    if (::uname(&u) != 0)
        return "unknown";
    return u.machine;
}

void Device::setMachineName(std::optional<std::string> name) {
    std::lock_guard lock(factsMutex);
    facts().machine = std::move(name);
}

std::string Device::localeIdentifier() {
    {
        std::lock_guard lock(factsMutex);
        if (facts().locale)
            return *facts().locale;
    }
    return icu::Locale::getDefault().getName();
}

void Device::setLocaleIdentifier(std::optional<std::string> id) {
    std::lock_guard lock(factsMutex);
    facts().locale = std::move(id);
}

std::string Device::timeZoneIdentifier() {
    {
        std::lock_guard lock(factsMutex);
        if (facts().timeZone)
            return *facts().timeZone;
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    std::string text = utf8(id);
    // An undetected zone gives an empty ID, which is reported as "UTC".
    return text.empty() ? "UTC" : text;
}

void Device::setTimeZoneIdentifier(std::optional<std::string> id) {
    std::lock_guard lock(factsMutex);
    facts().timeZone = std::move(id);
}

std::optional<std::string> Device::carrierName() {
    std::lock_guard lock(factsMutex);
    // There is no system probe here: without an override, the carrier is empty.
    return facts().carrier;
}

void Device::setCarrierName(std::optional<std::string> name) {
    std::lock_guard lock(factsMutex);
    facts().carrier = std::move(name);
}

std::string Device::systemName() {
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.sysname) : std::string("Linux");
}

std::string Device::systemVersion() {
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.release) : std::string();
}

uint64_t Device::physicalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    // The result is page count times page size: 2,000,000 pages of 4096 bytes is 8,192,000,000
    // bytes. It is 0 when sysconf fails.
    return uint64_t(pages) * uint64_t(size);
}

int Device::processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency reports 0 when the count is unknown, and one processor is assumed then.
    return n == 0 ? 1 : int(n);
}

void Device::resetOverrides() {
    std::lock_guard lock(factsMutex);
    // Clears every override at once without posting, even if the effective network kind changes.
    facts() = Facts{};
}

} // namespace device
