#pragma once

#include "platform/device/NetworkKind.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace device {

// What the bundle's information says about the application.
struct BundleInfo {
    std::optional<std::string> shortVersion = "1.2.0"; // "CFBundleShortVersionString"
    std::optional<std::string> version = "1";          // the build, "CFBundleVersion"
    std::string identifier = "com.plov.ombratv";
    std::string displayName = "OmbraTV";
};

// The main screen in points: a portrait phone by default.
struct ScreenInfo {
    double width = 375;
    double height = 667;
    double scale = 2;
};

// Facts about the device the application runs on. Each is read from the machine where Linux has an answer
// (interfaces, machine name, locale, time zone, memory) and can be overridden, so tests pin them.
// Safe from any thread.
class Device {
public:
    static BundleInfo bundle();
    static void setBundle(const BundleInfo& info);

    static ScreenInfo screen();
    static void setScreen(const ScreenInfo& screen);

    // The network in use: the override when set, else what the interfaces show. Setting the override posts
    // kNetworkChangedNotification when the kind changes.
    static NetworkKind networkKind();
    static void setNetworkKind(std::optional<NetworkKind> kind);
    // Reads the interfaces under a sysfs net folder: the best interface that is up wins (Wi-Fi or wire
    // before cellular); loopback does not count.
    static NetworkKind readInterfaces(const std::filesystem::path& sysClassNet = "/sys/class/net");

    static std::string machineName(); // e.g. "x86_64"
    static void setMachineName(std::optional<std::string> name);

    static std::string localeIdentifier(); // e.g. "zh_CN"
    static void setLocaleIdentifier(std::optional<std::string> id);

    static std::string timeZoneIdentifier(); // e.g. "Asia/Shanghai"
    static void setTimeZoneIdentifier(std::optional<std::string> id);

    // The mobile carrier's name; nothing without a SIM (the default here).
    static std::optional<std::string> carrierName();
    static void setCarrierName(std::optional<std::string> name);

    static std::string systemName();
    static std::string systemVersion();
    static uint64_t physicalMemory(); // bytes
    static int processorCount();

    // Drops every override and set fact (between tests).
    static void resetOverrides();

    static constexpr const char* kNetworkChangedNotification = "device.networkChanged";
};

} // namespace device
