/*
 * Tests Utils helpers against the fake clock, device, database and folders of AppTestEnvironment.
 * The helpers read the bill state from reservations stored through DBHelper, and the app version
 * and network code from device settings. The tests also cover the JSON file cache in the caches
 * folder and date texts in the device's zone and locale. The rest check device model names,
 * mobile-number checks, hex colour parsing and bounds-checked indexing. Device locale and zone are
 * process-wide, so a test that changes them sets them back before it ends.
 */
#include "core/db/DBHelper.h"
#include "core/util/HexColor.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/device/Device.h"
#include "platform/store/AppFolders.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class UtilsTest : public AppTestEnvironment {};

TEST_F(UtilsTest, BillStateOnTheManualClock) {
    const double now = kStartTime;
    auto& db = DBHelper::sharedDBManage();
    // A reservation for channel 12 whose start, now + 1, is stored as text made by
    // textOfStartTime.
    ASSERT_TRUE(db.bookInsert("12", "", "tv", "1", DBHelper::textOfStartTime(now + 1), "n", "", "1", "2", "d"));
    struct Case {
        const char* name;
        int64_t channel;
        double start, end;
        BillState state;
    };
    // Live needs start <= now < end. An end at or before the start is Ended whatever the time.
    // Reserved needs a stored start equal to the given start, so now + 1.000001 stays Reservable.
    const Case cases[] = {
        {"starts now", 12, now, now + 1, BillStateLive},
        {"on air", 7, now - 100, now + 100, BillStateLive},
        {"ends now", 7, now - 100, now, BillStateEnded},
        {"ended", 7, now - 200, now - 100, BillStateEnded},
        {"starts in a second, no reservation", 7, now + 1, now + 100, BillStateReservable},
        {"starts in a second, reserved", 12, now + 1, now + 100, BillStateReserved},
        {"reserved start differs by a microsecond", 12, now + 1.000001, now + 100, BillStateReservable},
        {"end equals start, in the future", 12, now + 1, now + 1, BillStateEnded},
        {"end before start", 12, now + 10, now + 5, BillStateEnded},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::computeBillState(c.channel, c.start, c.end), c.state) << c.name;

    // Time moves on: the reserved programme goes live, then ends.
    loop.advance(1);
    EXPECT_EQ(Utils::computeBillState(12, now + 1, now + 100), BillStateLive);
    loop.advance(99);
    EXPECT_EQ(Utils::computeBillState(12, now + 1, now + 100), BillStateEnded);
}

TEST_F(UtilsTest, ReservedStateFindsAWholeSecondStartStoredWithSixDecimals) {
    // Setting the clock first puts the start 1000000 s in the future, so the reservation can be
    // found instead of the programme counting as live or ended.
    clock->set(1467000000.0);
    ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert("12", "", "tv", "1", "1468000000.000000", "n", "", "1", "2",
                                                      "2016-07-09"));
    // The whole-second start 1468000000 must match the stored text with six zero decimals.
    EXPECT_EQ(Utils::computeBillState(12, 1468000000, 1468003600), BillStateReserved);
}

TEST_F(UtilsTest, VersionIdentifierAndNetworkType) {
    // The version is the first field, falling back to the second when absent; with both absent,
    // there is no version.
    device::Device::setBundle({"1.2.0", "120", "com.plov.marlo", "OmbraTV"});
    EXPECT_EQ(Utils::appVersion(), "1.2.0");
    EXPECT_EQ(Utils::appIdentifier(), "com.plov.marlo");
    device::Device::setBundle({std::nullopt, "120", "x", "OmbraTV"});
    EXPECT_EQ(Utils::appVersion(), "120");
    device::Device::setBundle({std::nullopt, std::nullopt, "x", "OmbraTV"});
    EXPECT_FALSE(Utils::appVersion().has_value());

    using K = device::NetworkKind;
    // Network codes: none 0, 2G 1, 3G 2, 4G 3, and LTE, Wi-Fi and wired all 4.
    const std::pair<K, int64_t> kinds[] = {{K::None, 0},       {K::Cellular2G, 1},  {K::Cellular3G, 2},
                                           {K::Cellular4G, 3}, {K::CellularLTE, 4}, {K::WiFi, 4},
                                           {K::Wired, 4}};
    for (auto [kind, type] : kinds) {
        device::Device::setNetworkKind(kind);
        EXPECT_EQ(Utils::netType(), type) << int(kind);
    }
}

TEST_F(UtilsTest, FileCacheRoundTripsAndTreatsBadFilesAsMissing) {
    rt::Json reply = {{"code", 0}, {"data", {{"banner", {{{"slide_type", 1}}}}}}};
    EXPECT_FALSE(Utils::getLocalFileCache("ombra_cache_01.do").has_value());
    ASSERT_TRUE(Utils::setLocalFileCache(reply, "ombra_cache_01.do"));
    EXPECT_EQ(Utils::getLocalFileCache("ombra_cache_01.do"), reply);
    EXPECT_TRUE(std::filesystem::exists(store::AppFolders::cachesDir() / "ombra_cache_01.do"));

    // Only dictionaries are written, and a name climbing out with .. is refused, so files stay
    // inside the caches folder.
    EXPECT_FALSE(Utils::setLocalFileCache(rt::Json::array({1}), "list.do")) << "only dictionaries are cached";
    EXPECT_FALSE(Utils::setLocalFileCache(reply, "../escape.do"));

    // A truncated JSON file reads as missing instead of failing.
    std::ofstream(store::AppFolders::cachesDir() / "ombra_cache_01.do") << "{\"dataSource\": ";
    EXPECT_FALSE(Utils::getLocalFileCache("ombra_cache_01.do").has_value());

    // The byte form round-trips the reply; bytes that are not JSON give nothing.
    auto bytes = Utils::returnDataWithDictionary(reply);
    EXPECT_EQ(Utils::returnDictionaryWithData(bytes), reply);
    EXPECT_FALSE(Utils::returnDictionaryWithData("junk").has_value());
}

TEST_F(UtilsTest, TimeTextsUseTheCalendarYearInTheDevicesZone) {
    // 31 December 2024, 12:00 in Shanghai; the week-based year would already say 2025.
    const double t = 1735617600.0;
    // Pattern letters Y give the calendar year, as y does, even where the week-based year already
    // differs.
    EXPECT_EQ(Utils::stringTimeFromDate("YYYY-MM-dd", t), "2024-12-31");
    EXPECT_EQ(Utils::stringTimeFromDate("YYY-MM-dd", t), "2024-12-31");
    EXPECT_EQ(Utils::stringTimeFromDate("HH:mm", t), "12:00");
    EXPECT_EQ(Utils::stringTimeFromDate("MM.dd HH:mm", t), "12.31 12:00");
    EXPECT_EQ(Utils::stringTimeFromDate("'Y' yyyy", t), "Y 2024") << "quoted letters stay literal";
    // Half past midnight in Shanghai is still the previous day in UTC.
    EXPECT_EQ(Utils::stringTimeFromDate("yyyy-MM-dd", 1735662600.0), "2025-01-01");
    // Nothing advanced the manual clock, so the current time is still the start time.
    EXPECT_DOUBLE_EQ(Utils::currentTime(), kStartTime);
}

TEST_F(UtilsTest, DayKeysKeepTheGregorianYearAndAsciiDigitsInEveryLocale) {
    // 31 December 2024, 12:00 in Shanghai, and half past midnight on the first of January.
    const double t = 1735617600.0;
    const double nextDay = 1735662600.0;
    struct Case {
        const char* locale;
        const char* shownYear; // what a text for the person still shows
    } cases[] = {
        {"th_TH", "2567"}, {"fa_IR", "۱۴۰۳"}, {"ar_EG", "٢٠٢٤"}, {"ja_JP@calendar=japanese", "0006"}, {"zh_CN", "2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        device::Device::setLocaleIdentifier(c.locale);
        // Day keys stay Gregorian with ASCII digits in every locale, while the text for the person
        // follows the locale's calendar and digits.
        EXPECT_EQ(Utils::dayKeyFromDate(t), "2024-12-31");
        EXPECT_EQ(Utils::dayKeyFromDate(nextDay), "2025-01-01");
        EXPECT_EQ(Utils::stringTimeFromDate("yyyy", t), c.shownYear);
    }
    device::Device::setLocaleIdentifier("zh_CN");
    // Noon at UTC+8 is 04:00 UTC, so 12.5 h later is 16:30 UTC, still the earlier day. The locale
    // and zone are restored to the values the other tests expect.
    device::Device::setTimeZoneIdentifier("UTC");
    EXPECT_EQ(Utils::dayKeyFromDate(nextDay), "2024-12-31") << "the day is the device's zone's";
    device::Device::setTimeZoneIdentifier("Asia/Shanghai");
}

TEST_F(UtilsTest, DeviceModelNamesAndMobileNumbers) {
    const std::pair<const char*, const char*> models[] = {
        {"iPhone7,2", "iPhone 6"}, {"iPhone5,4", "iPhone 5C"}, {"iPad4,9", "iPad mini 3"},
        {"x86_64", "Simulator"},   {"aarch64", "aarch64"},
    };
    // Known machine names map to a model name, x86_64 counts as the simulator, and aarch64 comes
    // back unchanged.
    for (auto [machine, name] : models) {
        device::Device::setMachineName(machine);
        EXPECT_EQ(Utils::getCurrentDeviceModel(), name);
    }

    // A valid number is 11 ASCII digits starting with 1. Ten or twelve digits, a leading 2, a
    // letter, empty text or a full-width digit all fail.
    const std::pair<const char*, bool> numbers[] = {
        {"13800000000", true},  {"19912345678", true},  {"1380000000", false}, {"138000000000", false},
        {"23800000000", false}, {"1380000000a", false}, {"", false},           {"１3800000000", false},
    };
    for (auto [text, valid] : numbers)
        EXPECT_EQ(Utils::isValidateMobile(text), valid) << text;
}

TEST_F(UtilsTest, HexColoursAndSafeIndexes) {
    // A leading # or 0x is optional, but exactly six hex digits must follow; five, seven or
    // non-hex digits fail.
    EXPECT_EQ(HexColor::parse("#2f90e6"), (HexColor{0x2f, 0x90, 0xe6}));
    EXPECT_EQ(HexColor::parse("FFFFFF"), (HexColor{255, 255, 255}));
    EXPECT_EQ(HexColor::parse("0x000000"), (HexColor{0, 0, 0}));
    for (const char* bad : {"", "#", "#12345", "#1234567", "#gg0000", "red"})
        EXPECT_FALSE(HexColor::parse(bad).has_value()) << bad;

    std::vector<int> list{4, 5};
    // Indexing returns a pointer, null for an index past the end or below zero. It works on
    // vectors and JSON arrays, and a JSON object yields null.
    EXPECT_EQ(*objectAtIndexSafe(list, 1), 5);
    EXPECT_EQ(objectAtIndexSafe(list, 2), nullptr);
    EXPECT_EQ(objectAtIndexSafe(list, -1), nullptr);
    rt::Json json = {1, "b"};
    EXPECT_EQ(*objectAtIndexSafe(json, 1), "b");
    EXPECT_EQ(objectAtIndexSafe(json, 2), nullptr);
    EXPECT_EQ(objectAtIndexSafe(rt::Json::object(), 0), nullptr);
}

} // namespace
