/*
 * Tests the building of live and time-shift URLs and the time key inside them. The tests cover the
 * scramble table behind the key, the logging that masks the key, the checks that settings run on
 * install, and making keys on many threads at once. Each test runs with a manual clock fixed a
 * quarter second into 1700000000, a reset main loop, default settings, and Asia/Shanghai as the
 * ICU default zone. TearDown puts the saved zone back and resets the rest, so a test that installs
 * settings or moves the clock leaves nothing behind for the next.
 */
#include "TVPlayerSDK/Alg.h"
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <random>
#include <thread>
#include <vector>

namespace {

class StreamUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<rt::ManualClock>(1700000000.25);
        rt::Clock::install(clock);
        rt::MainLoop::instance().reset();
        TVPlayerSDKSettings::reset();
        // ICU's createDefault returns a clone that the caller owns, and adoptDefault takes
        // ownership of what it is given. The clone is kept in a unique_ptr and released back to
        // ICU in TearDown.
        savedZone.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
    }
    void TearDown() override {
        icu::TimeZone::adoptDefault(savedZone.release());
        TVPlayerSDKSettings::reset();
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
    std::shared_ptr<rt::ManualClock> clock;
    std::unique_ptr<icu::TimeZone> savedZone;
    // The fixture builds the SDK before SetUp runs, so these tests rely on it reading the clock,
    // zone and settings when a method is called.
    TVPlayerSDK sdk;
};

TEST_F(StreamUrlTest, KeyOfTheDefaultTableIsStable) {
    // The stream service unscrambles with the same table, so these texts must never drift.
    EXPECT_EQ(TimeKey::keyForTime(1700000000), "jlkkkkk[bbRRRRRR");
    EXPECT_EQ(TimeKey::keyForTime(12345678), "ba`gfedSRRRRRRRR"); // 8 digits: a second group of padding only
    // The clock reads 1700000000.25, and the fraction is dropped, so getKey gives the key for that
    // whole second.
    EXPECT_EQ(sdk.getKey(), "jlkkkkk[bbRRRRRR");
}

// The cases show these rules. A host of "abcd" or an empty host falls back to the default host and
// port, while "abcde" is used as given. An empty version becomes 1, and an empty rate drops the
// rate parameter.
TEST_F(StreamUrlTest, LiveUrlFollowsHostVersionAndRateRules) {
    const std::string key = TimeKey::keyForTime(1700000000);
    struct Case {
        const char* host;
        const char* id;
        const char* version;
        const char* rate;
        std::string expected;
    } cases[] = {
        {"localhost:12345", "cctv1", "3.0.0", "1000k",
         "http://localhost:12345/m3u8?id=cctv1&version=3.0.0&rate=1000k&key=" + key},
        {"abcd", "cctv1", "3.0.0", "1000k",
         "http://live.ombratv.example:10009/m3u8?id=cctv1&version=3.0.0&rate=1000k&key=" + key},
        {"", "cctv1", "3.0.0", "1000k",
         "http://live.ombratv.example:10009/m3u8?id=cctv1&version=3.0.0&rate=1000k&key=" + key},
        {"abcde", "cctv1", "", "1000k", "http://abcde/m3u8?id=cctv1&version=1&rate=1000k&key=" + key},
        {"abcde", "cctv1", "2", "", "http://abcde/m3u8?id=cctv1&version=2&key=" + key},
        // The stream id goes in as it is.
        {"abcde", "a b&c=d", "2", "", "http://abcde/m3u8?id=a b&c=d&version=2&key=" + key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.version + " " + c.rate);
        EXPECT_EQ(sdk.getLivePlayUrl(c.host, c.id, c.version, c.rate), c.expected);
    }

    TVPlayerSDKSettings settings;
    settings.streamHost = "127.0.0.1";
    settings.streamPort = 4321;
    // Installed settings replace the default host and port for the shared manager too. TearDown
    // resets them.
    ASSERT_TRUE(TVPlayerSDKSettings::install(settings));
    EXPECT_EQ(TVPlayerSDKManage::sharedInstance().getLivePlayUrl("", "x", "", ""),
              "http://127.0.0.1:4321/m3u8?id=x&version=1&key=" + key);
}

TEST_F(StreamUrlTest, TheKeyNeverReachesTheConsole) {
    const std::string key = TimeKey::keyForTime(1700000000);
    bool wasOn = rt::logEnabled();
    // Logging is forced on so the URL lines are actually written. The earlier state is restored
    // before any check, so a failing check cannot leave logging changed.
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    std::string url = sdk.getLivePlayUrl("localhost:12345", "cctv1", "3.0.0", "1000k");
    sdk.getBackPlayUrl("", "cctv1", "", "", "2016-07-08 09:10:11", "60");
    std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);
    EXPECT_NE(url.find(key), std::string::npos);
    EXPECT_EQ(console.find(key), std::string::npos) << console;
    // The key appears only as a count of its characters, here 16.
    EXPECT_NE(console.find("The url is http://localhost:12345/m3u8?id=cctv1&version=3.0.0&rate=1000k&key=(16 "
                           "characters)"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("CurrentTime is 1700000000"), std::string::npos) << console;
}

TEST_F(StreamUrlTest, TimeShiftUrlReadsTheBeginTimeInTheDeviceZone) {
    const std::string key = TimeKey::keyForTime(1700000000);
    // 09:10:11 in Shanghai is 01:10:11 UTC.
    EXPECT_EQ(sdk.getBackPlayUrl("", "ch", "", "", "2016-07-08 09:10:11", "3600"),
              "http://live.ombratv.example:10009/m3u8?id=ch&version=1&begintime=1467940211&duration=3600&key=" + key);
    EXPECT_EQ(sdk.getBackPlayUrl("h:123", "ch", "3", "800k", "2016-07-08 09:10:11", "60"),
              "http://h:123/m3u8?id=ch&version=3&begintime=1467940211&duration=60&rate=800k&key=" + key);
    // Each of these inputs yields begintime=0 rather than a failed call: a wrong separator, a date
    // with no time, trailing text, an empty string, and fields out of range.
    for (const char* bad :
         {"2016/07/08 09:10:11", "2016-07-08", "2016-07-08 09:10:11 extra", "", "2016-13-40 99:10:11"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(sdk.getBackPlayUrl("h:123", "ch", "3", "", bad, "60"),
                  "http://h:123/m3u8?id=ch&version=3&begintime=0&duration=60&key=" + key);
    }
}

TEST_F(StreamUrlTest, KeyHoldsWithinASecondAndChangesWithTheNext) {
    std::string first = sdk.getKey();
    // .999 is still inside the same second, so the key must not change until the clock reaches
    // 1700000001.0.
    clock->set(1700000000.999);
    EXPECT_EQ(sdk.getKey(), first);
    clock->set(1700000001.0);
    std::string next = sdk.getKey();
    EXPECT_NE(next, first);
    EXPECT_EQ(next, TimeKey::keyForTime(1700000001));
    uint64_t seconds = 0;
    ASSERT_TRUE(TimeKey::timeForKey(next, &seconds));
    EXPECT_EQ(seconds, 1700000001u);
}

TEST_F(StreamUrlTest, DigitKeysAreWholePrintableTextOfEightByteGroups) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // A digit count from 1 to 19 is drawn first. The value is then drawn from [10^(digits-1),
        // 10^digits), which holds exactly that many digits. For 19 digits the top, 10^19, still
        // fits in uint64_t.
        int digits = 1 + int(random() % 19);
        uint64_t limit = 1;
        for (int d = 1; d < digits; ++d)
            limit *= 10;
        uint64_t value = digits == 1 ? random() % 10 : limit + random() % (limit * 9);
        std::string text = std::to_string(value);
        std::string key = TimeKey::keyForTime(value);
        // The text is padded to the next whole group of 8. For example, 7 digits give 8 bytes, 8
        // digits give 16, and 10 digits give 16.
        ASSERT_EQ(key.size(), 8 * (text.size() / 8 + 1)) << text;
        for (unsigned char c : key)
            ASSERT_TRUE(c > 0 && c < 0x80) << text;
        uint64_t back = 0;
        ASSERT_TRUE(TimeKey::timeForKey(key, &back)) << text;
        EXPECT_EQ(back, value);
    }
    EXPECT_EQ(TimeKey::keyForTime(1700000000).size(), 16u);
    EXPECT_EQ(TimeKey::keyForTime(12345678).size(), 16u);
}

TEST_F(StreamUrlTest, DecryptUndoesEncryptForAnyBytes) {
    Alg alg(TVPlayerSDKSettings::current().table);
    std::mt19937 random(3);
    for (size_t n : {0u, 1u, 7u, 8u, 10u, 16u, 17u, 100u}) {
        SCOPED_TRACE(n);
        // The buffer is sized the way a key is. For example, n=0 gives 8 bytes and n=8 gives 16.
        size_t size = 8 * (n / 8 + 1);
        std::vector<uint8_t> in(size), scrambled(size), back(size);
        for (auto& b : in)
            b = uint8_t(random()); // zero and 8-bit bytes included
        ASSERT_TRUE(alg.encrypt(in, scrambled, n));
        ASSERT_TRUE(alg.decrypt(scrambled, back, n));
        EXPECT_EQ(back, in);
        if (n > 0) {
            // Any non-empty input must come out changed, or the scramble did nothing.
            EXPECT_NE(scrambled, in);
        }
    }
    // Buffers shorter than the groups the length asks for are refused, not overrun.
    std::vector<uint8_t> small(8), out(16);
    // Eight bytes at n=8 need two groups (16 bytes), and the 8-byte buffer holds only one.
    EXPECT_FALSE(alg.encrypt(small, out, 8));
    EXPECT_FALSE(alg.decrypt(out, small, 8));
}

TEST_F(StreamUrlTest, TamperedOrForeignKeysAreNotAccepted) {
    std::string key = TimeKey::keyForTime(1700000000);
    // The scramble is not a signature: a key with a low bit flipped names another second, which the stream
    // service's freshness check refuses. A byte turned into a non-digit must not decode at all.
    std::string otherSecond = key;
    // Flipping the low bit of a digit byte turns it into another digit, so the key still decodes,
    // but to a different second.
    otherSecond[3] ^= 0x01;
    uint64_t seconds = 0;
    ASSERT_TRUE(TimeKey::timeForKey(otherSecond, &seconds));
    EXPECT_NE(seconds, 1700000000u);
    std::string tampered = key;
    // Flipping 0x40 makes the byte decode to a non-digit. The other rejects below are empty input,
    // text that is too short, a single group, and a trailing extra byte.
    tampered[3] ^= 0x40;
    for (const std::string& bad : {tampered, std::string(), std::string("abc"), key.substr(0, 8), key + "x"}) {
        SCOPED_TRACE(bad);
        // A null output pointer is allowed, so timeForKey can serve as a pure validity check.
        EXPECT_FALSE(TimeKey::timeForKey(bad, nullptr));
    }
}

TEST_F(StreamUrlTest, SettingsRefuseTablesThatBreakTheKeyAndHostsThatAreNotBare) {
    struct Case {
        Alg::Table table;
        std::string host;
        bool accepted;
    } cases[] = {
        {{0x40, 0x41, 0x45, 0x50, 0x5F, 0x60, 0x6F, 0x61}, "stream.example", true},
        {{0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0x30}, "stream.example", false}, // '0' XOR '0' is zero
        {{0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0x05}, "stream.example", false}, // a digit pair XORs to 5
        {{0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0xC1}, "stream.example", false}, // 8-bit
        {{0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0x6E}, "evil.example/path?x=", false},
        {{0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0x6E}, "user@host", false},
        {{0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0x6E}, "", false},
    };
    const TVPlayerSDKSettings defaults;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        TVPlayerSDKSettings settings;
        settings.table = c.table;
        settings.streamHost = c.host;
        std::string error;
        EXPECT_EQ(TVPlayerSDKSettings::install(settings, &error), c.accepted);
        EXPECT_EQ(error.empty(), c.accepted);
        // keepsDigitKeysPrintable judges the table alone, so it is true for the cases refused only
        // because of their host.
        EXPECT_EQ(Alg::keepsDigitKeysPrintable(c.table), c.accepted || c.host != "stream.example");
        if (!c.accepted) {
            EXPECT_EQ(TVPlayerSDKSettings::current().table, defaults.table) << "a refused setting changes nothing";
        }
        // Resetting here stops the one accepted case from carrying its table into the cases after
        // it.
        TVPlayerSDKSettings::reset();
    }
}

TEST_F(StreamUrlTest, KeysMadeOnManyThreadsAtOnceDoNotMix) {
    std::vector<std::string> expected;
    for (uint64_t i = 0; i < 8; ++i)
        expected.push_back(TimeKey::keyForTime(1700000000 + i * 1111));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (uint64_t i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 2000; ++round)
                if (TimeKey::keyForTime(1700000000 + i * 1111) != expected[i])
                    ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
