/*
 * Checks how device facts are worked out: the network kind read from a sysfs-style folder of
 * interfaces, a network override and its change notice, default facts and their overrides, and
 * date formatting in the device's locale and time zone. Each test starts from a reset main loop
 * and cleared overrides, with a fresh temporary directory standing in for the interface tree.
 * Teardown clears the overrides again, drops the fixture as an observer and deletes the directory.
 */
#include "platform/device/DateFormatter.h"
#include "platform/device/Device.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class DeviceTest : public ::testing::Test {
protected:
    // The loop is reset first so work posted by an earlier test cannot run inside this one.
    void SetUp() override {
        rt::MainLoop::instance().reset();
        device::Device::resetOverrides();
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the string
        // must be writable, which data() allows. A null result aborts the test before sys is set.
        std::string tmpl = (fs::temp_directory_path() / "ombra-net-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        sys = tmpl;
    }
    void TearDown() override {
        device::Device::resetOverrides();
        // The notification test registers a lambda that captures its locals by reference. Without
        // this removal, a later post would call into a stack frame that no longer exists.
        rt::NotificationCenter::instance().removeObserver(this);
        rt::MainLoop::instance().reset();
        fs::remove_all(sys);
    }
    // One interface folder as sysfs shows it.
    void addInterface(const std::string& name, const std::string& state, bool wireless = false,
                      const std::string& uevent = "", const std::string& carrier = "") {
        // Calling this again with the same name rewrites the files, because each ofstream
        // truncates. The tests use that to flip wlan0 from down to up and to change tun0's
        // carrier. A wireless folder, once made, stays.
        auto dir = sys / name;
        fs::create_directories(dir);
        std::ofstream(dir / "operstate") << state << "\n";
        if (wireless)
            fs::create_directories(dir / "wireless");
        if (!uevent.empty())
            std::ofstream(dir / "uevent") << "INTERFACE=" << name << "\n" << uevent << "\n";
        if (!carrier.empty())
            std::ofstream(dir / "carrier") << carrier << "\n";
    }
    fs::path sys;
};

// Interfaces are added one by one, and each expectation reads the whole folder again. An empty or
// missing folder gives None, and loopback is ignored even with carrier 1. A wwan device type gives
// Cellular4G. An up wired link beats the modem, and an up Wi-Fi link beats the wire.
TEST_F(DeviceTest, NetworkKindFromInterfaces) {
    using K = device::NetworkKind;
    EXPECT_EQ(device::Device::readInterfaces(sys), K::None) << "no interfaces";
    EXPECT_EQ(device::Device::readInterfaces(sys / "missing"), K::None);

    addInterface("lo", "unknown", false, "", "1");
    EXPECT_EQ(device::Device::readInterfaces(sys), K::None) << "loopback does not count";

    addInterface("wwan0", "up", false, "DEVTYPE=wwan");
    EXPECT_EQ(device::Device::readInterfaces(sys), K::Cellular4G);
    EXPECT_TRUE(device::isCellular(device::Device::readInterfaces(sys)));

    addInterface("wlan0", "down", true);
    EXPECT_EQ(device::Device::readInterfaces(sys), K::Cellular4G) << "a Wi-Fi link that is down does not count";

    addInterface("eth0", "up");
    EXPECT_EQ(device::Device::readInterfaces(sys), K::Wired) << "a wire wins over a modem";

    addInterface("wlan0", "up", true);
    EXPECT_EQ(device::Device::readInterfaces(sys), K::WiFi);
    EXPECT_FALSE(device::isCellular(K::WiFi));
}

// An operstate of "unknown" alone does not make a link count. Only a carrier of 1 makes the same
// tunnel count as Wired.
TEST_F(DeviceTest, TunnelWithUnknownStateCountsOnlyWithCarrier) {
    addInterface("tun0", "unknown", false, "", "0");
    EXPECT_EQ(device::Device::readInterfaces(sys), device::NetworkKind::None);
    addInterface("tun0", "unknown", false, "", "1");
    EXPECT_EQ(device::Device::readInterfaces(sys), device::NetworkKind::Wired);
}

// The kind arrives in userInfo as an int, with -1 standing for a missing key. The main loop is run
// before counting, and the repeated identical set must add no second post.
TEST_F(DeviceTest, NetworkOverrideWinsAndAnnouncesChanges) {
    int changes = 0;
    int lastKind = -1;
    rt::NotificationCenter::instance().addObserver(this, device::Device::kNetworkChangedNotification,
                                                   [&](const rt::Notification& n) {
                                                       ++changes;
                                                       lastKind = n.userInfo.value("kind", -1);
                                                   });
    device::Device::setNetworkKind(device::NetworkKind::Cellular3G);
    device::Device::setNetworkKind(device::NetworkKind::Cellular3G); // no change, no notice
    rt::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(device::Device::networkKind(), device::NetworkKind::Cellular3G);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lastKind, int(device::NetworkKind::Cellular3G));
}

// Defaults: a 375 x 667 screen at scale 2 and no carrier name. The other facts only have to be
// non-empty or positive. After resetOverrides every fact set below goes back to its default.
TEST_F(DeviceTest, FactsHaveDefaultsAndTakeOverrides) {
    auto screen = device::Device::screen();
    EXPECT_EQ(screen.width, 375);
    EXPECT_EQ(screen.height, 667);
    EXPECT_EQ(screen.scale, 2);
    EXPECT_FALSE(device::Device::carrierName().has_value());
    EXPECT_FALSE(device::Device::machineName().empty());
    EXPECT_FALSE(device::Device::timeZoneIdentifier().empty());
    EXPECT_GT(device::Device::physicalMemory(), 0u);
    EXPECT_GE(device::Device::processorCount(), 1);
    auto bundle = device::Device::bundle();
    EXPECT_TRUE(bundle.shortVersion.has_value());
    EXPECT_FALSE(bundle.identifier.empty());

    device::Device::setMachineName("iPhone7,2");
    device::Device::setLocaleIdentifier("zh_CN");
    device::Device::setTimeZoneIdentifier("Asia/Shanghai");
    device::Device::setCarrierName("中国移动");
    device::Device::setScreen({320, 568, 2});
    device::Device::setBundle({"2.0", "200", "com.plov.marlo", "OmbraTV"});
    EXPECT_EQ(device::Device::machineName(), "iPhone7,2");
    EXPECT_EQ(device::Device::localeIdentifier(), "zh_CN");
    EXPECT_EQ(device::Device::timeZoneIdentifier(), "Asia/Shanghai");
    EXPECT_EQ(device::Device::carrierName(), "中国移动");
    EXPECT_EQ(device::Device::screen().width, 320);
    EXPECT_EQ(device::Device::bundle().identifier, "com.plov.marlo");

    device::Device::resetOverrides();
    EXPECT_NE(device::Device::machineName(), "iPhone7,2");
    EXPECT_FALSE(device::Device::carrierName().has_value());
    EXPECT_EQ(device::Device::screen().width, 375);
}

// Shanghai is UTC+8, so the formatted date rolls over to the next day. EE prints the short weekday
// name in the zh_CN locale.
TEST_F(DeviceTest, DatesFormatInTheDevicesLocaleAndTimeZone) {
    device::Device::setLocaleIdentifier("zh_CN");
    device::Device::setTimeZoneIdentifier("Asia/Shanghai");
    // 2024-12-31 16:30:00 UTC is 2025-01-01 00:30 in Shanghai.
    const double t = 1735662600.0;
    EXPECT_EQ(device::DateFormatter::format("yyyy-MM-dd HH:mm", t), "2025-01-01 00:30");
    EXPECT_EQ(device::DateFormatter::format("MM月dd日 EE HH:mm", t), "01月01日 周三 00:30");
    // An explicit locale and time zone override the device's settings for this call only.
    EXPECT_EQ(device::DateFormatter::format("yyyy-MM-dd HH:mm", t, "en_US", "UTC"), "2024-12-31 16:30");
    // The device time zone is read at each call, so changing it alters the next format without
    // further arguments.
    device::Device::setTimeZoneIdentifier("UTC");
    EXPECT_EQ(device::DateFormatter::format("HH:mm", t), "16:30");
}

} // namespace
