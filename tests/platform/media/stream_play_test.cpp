/*
 * Plays live streams from a local stream server through the media player and checks, by the words
 * each item reports, the frames the layer shows and the item's status, how playback starts, keeps
 * up, stalls, fails and ends. Each test builds an item for a URL, lets an EventLog watch it, then
 * wraps it in a Player and a PlayerLayer and calls play. It then runs the main loop until a word
 * arrives or a stretch of real time passes. SetUp installs a manual clock that stands still, short
 * default item options and a Tick that counts turns of the main queue. TearDown releases layer,
 * player and item before it waits for the ThreadReaper to go idle and for no PlaybackSession to be
 * running, then puts the options, loop and clock back.
 */
#include "PlayerTestSupport.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/media/PlaybackSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/ThreadReaper.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "support/ConsoleText.h"
#include "support/StreamServer.h"
#include "support/TlsFileServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace media_test;

// Plays the stand-in's live stream. The manual clock stands still, so the key in the URL stays fresh for every
// reload of the playlist; the player itself keeps time by the wall clock.
class StreamPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        TVPlayerSDKSettings::reset();
        // Kept as a member so the stale-key case can move it 30 seconds ahead, which makes the key
        // in the URL expire.
        clock = std::make_shared<rt::ManualClock>(1700000000.5);
        rt::Clock::install(clock);
        loop.reset();
        saved = PlayerItem::defaultOptions();
        media::PlayerItemOptions quick;
        quick.openTimeout = 5;
        quick.readTimeout = 2;
        quick.liveStartIndex = -2; // two one-second segments behind the live edge
        quick.likelyToKeepUpSeconds = 1.5;
        PlayerItem::setDefaultOptions(quick);
        // A zero port means the server did not start; segmentError gives the reason.
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
        // The Tick gets the shared counter; runFor requires it to rise by more than 10 over each
        // stretch, which shows the main queue kept turning while the player worked.
        rt::postToMain(Tick{ticks});
    }
    void TearDown() override {
        // All three are released before the reaper wait, so their playback threads can end and the
        // checks below can see none left.
        layer.reset();
        player.reset();
        item.reset();
        *ticks = -1;
        stream.stop();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        EXPECT_EQ(media::PlaybackSession::runningCount(), 0);
        // Restores the options saved in SetUp, so the short time-outs stay with this suite.
        PlayerItem::setDefaultOptions(saved);
        loop.reset();
        rt::Clock::install(nullptr);
        TVPlayerSDKSettings::reset();
    }

    // Any earlier item, player and layer are replaced here. The log watches the item before the
    // player exists, so no word from the start of playback is missed.
    void startPlaying(const std::string& url) {
        item = PlayerItem::create(url);
        ASSERT_TRUE(item);
        log.watch(*item);
        player = media::Player::create(item);
        layer = media::PlayerLayer::create(player);
        player->play();
    }
    // Returns false if the word has not come within `limit` seconds (10 by default).
    bool waitForWord(const std::string& word, double limit = 10) {
        return loop.runUntil([&] { return log.has(word); }, limit);
    }
    // Runs the loop for a stretch of real time; the tick must keep going all along.
    void runFor(double seconds) {
        // Example: a 1.0 second run passes only if the counter goes from `before` to more than
        // before + 10.
        int before = *ticks;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        loop.runUntil([&] { return std::chrono::steady_clock::now() >= end; }, seconds + 1);
        EXPECT_GT(*ticks, before + 10) << "the main queue stalled";
    }
    // Gives 0 while the layer has no frame, so a check made before the first picture reads as no
    // pictures.
    uint64_t serial() const {
        auto frame = layer->lastFrame();
        return frame ? frame->serial : 0;
    }

    std::shared_ptr<rt::ManualClock> clock;
    rt::MainLoop& loop = rt::MainLoop::instance();
    media::PlayerItemOptions saved;
    StreamServer stream;
    std::shared_ptr<int> ticks = std::make_shared<int>(0);
    EventLog log;
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<media::Player> player;
    std::shared_ptr<media::PlayerLayer> layer;
};

TEST_F(StreamPlayTest, AGoodLiveStreamIsReadyThenKeepsUpAndShowsPicturesInRealTime) {
    startPlaying(stream.liveUrl("cctv1"));
    ASSERT_TRUE(waitForWord("likely")) << ::testing::PrintToString(log.words);
    // A good stream reports exactly these three words, in this order, and nothing else.
    EXPECT_EQ(log.words, (Words{"ready", "filled", "likely"}));
    EXPECT_TRUE(item->isLive());
    EXPECT_FALSE(item->playbackBufferEmpty());

    runFor(1.0);
    auto frame = layer->lastFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 160);
    EXPECT_EQ(frame->height, 120);
    // Pictures come at the stream's pace (25 a second), not as fast as the decoder can go: more than two
    // seconds were buffered, so an unpaced player would be far ahead by now.
    uint64_t first = frame->serial;
    runFor(0.5);
    uint64_t later = serial();
    EXPECT_GT(later, first);
    // Half a second at 25 pictures a second is about 12; fewer than 30 allows for slack, while a
    // player draining its buffer unpaced would go far past it.
    EXPECT_LT(later - first, 30u);
    EXPECT_EQ(log.words, (Words{"ready", "filled", "likely"})) << "a good stream stalled";
}

TEST_F(StreamPlayTest, StreamsThatCannotPlayFailOnce) {
    std::string good = stream.liveUrl("cctv1");
    // Keeps "://" and everything after it, so "rtmp" + afterScheme is the same address under a
    // scheme the player does not take.
    std::string afterScheme = good.substr(good.find("://"));
    struct Case {
        const char* name;
        std::function<std::string()> prepare;
    } cases[] = {
        {"404 playlist",
         [&] {
             stream.setPlaylistStatus(404);
             return good;
         }},
        {"empty playlist",
         [&] {
             stream.setPlaylistStatus(0);
             stream.setEmptyPlaylist(true);
             return good;
         }},
        {"stale key",
         [&] {
             stream.setEmptyPlaylist(false);
             // Stays moved for the remaining cases, which fail for other reasons first.
             clock->set(clock->now() + 30);
             return good;
         }},
        {"non-http scheme", [&] { return "rtmp" + afterScheme; }},
        {"refused port",
         [&] {
             stream.stop();
             return good;
         }},
    };
    // The cases run in the listed order and build on each other: each one clears what the one
    // before it set (status 0 after the 404, a full playlist after the empty one). The
    // refused-port case stops the server last.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = EventLog{};
        startPlaying(c.prepare());
        ASSERT_TRUE(waitForWord("failed"));
        // The extra 0.3 seconds shows that no second word follows the failure.
        runFor(0.3);
        EXPECT_EQ(log.words, Words{"failed"});
        EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
        EXPECT_FALSE(item->error().empty());
    }
}

TEST_F(StreamPlayTest, HttpsStreamsPlayOnlyFromAServerWhoseCertificateIsVerifiedForItsName) {
    // mkdtemp fills in the XXXXXX in place, which is why it is given the string's own buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "ombra-tls-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    TestCertificates certificates(dir / "certificates");
    struct Case {
        const char* label;
        const char* certifiedName;
        bool signedByTestAuthority;
        bool trustTestAuthority; // else the system's store alone
        const char* outcome;
    } cases[] = {
        {"stranger", "not-the-host.example", false, false, "failed"}, // self-signed, for another name
        {"self", "localhost", false, false, "failed"},                // self-signed, for this name
        {"unknown-authority", "localhost", true, false, "failed"},    // an authority the system does not know
        {"wrong-name", "not-the-host.example", true, true, "failed"}, // a known authority, another name
        {"verified", "localhost", true, true, "ready"},
    };
    // Logging is switched on so the console carries the "open failed" lines checked below; the old
    // setting is restored at the end.
    const bool wasLogging = rt::logEnabled();
    rt::setLogEnabled(true);
    // Plays the address until it is ready or has failed, and gives what the console said meanwhile.
    auto play = [&](const std::string& url, const media::PlayerItemOptions& options) {
        item = PlayerItem::create(url, options);
        if (!item)
            return std::string();
        log = EventLog{};
        log.watch(*item);
        player = media::Player::create(item);
        layer = media::PlayerLayer::create(player);
        ::testing::internal::CaptureStderr();
        player->play();
        // The item must reach "ready" or "failed" within 15 seconds; stderr is captured only
        // around this run.
        const bool ended = loop.runUntil([&] { return log.has("ready") || log.has("failed"); }, 15);
        std::string console = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended) << url;
        return console;
    };
    // Releases the case's item, player and layer and waits for their threads to end, so the next
    // case's server meets nothing still playing.
    auto letGo = [&] {
        layer.reset();
        player.reset();
        item.reset();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
    };
    // Each refusal is said as one: the library itself gives only an input/output error.
    const std::string refused = "the server's certificate was refused";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own certificate and key, named by its label, for the name given and
        // signed or self-signed as the case says.
        auto [cert, key] = certificates.server(c.label, c.certifiedName, c.signedByTestAuthority);
        ASSERT_TRUE(certificates.ok()) << "the openssl command failed";
        TlsFileServer server(StreamServer::segmentDirectory(), cert, key, dir / (std::string(c.label) + ".log"));
        ASSERT_NE(server.port(), 0) << "the python3 command did not serve";
        media::PlayerItemOptions options = PlayerItem::defaultOptions();
        // Without caFile the item checks the server against the system's store alone.
        if (c.trustTestAuthority)
            options.caFile = certificates.authority().string();
        const std::string console = play("https://localhost:" + std::to_string(server.port()) + "/index.m3u8", options);
        ASSERT_TRUE(item);
        ASSERT_FALSE(log.words.empty());
        EXPECT_EQ(log.words.front(), c.outcome) << item->error();
        // A refusal must show both as the item's error text and as exactly one console line; a
        // verified server must log no "open failed" at all.
        const bool failed = std::string(c.outcome) == "failed";
        if (failed) {
            EXPECT_EQ(item->error(), refused);
            EXPECT_EQ(linesWith(console, "open failed: " + refused).size(), 1u) << console;
        }
        EXPECT_EQ(linesWith(console, "open failed").size(), failed ? 1u : 0u) << console;
        letGo();
    }
    // A server that speaks no TLS at all refuses no certificate: the failure is said as the library gives it.
    const std::string plain = stream.liveUrl("cctv1");
    ASSERT_EQ(plain.rfind("http://", 0), 0u) << plain;
    const std::string console = play("https://" + plain.substr(7), PlayerItem::defaultOptions());
    ASSERT_TRUE(item);
    ASSERT_FALSE(log.words.empty());
    EXPECT_EQ(log.words.front(), "failed");
    EXPECT_EQ(linesWith(console, "open failed").size(), 1u) << console;
    EXPECT_TRUE(linesWith(console, "certificate").empty()) << console;
    letGo();
    rt::setLogEnabled(wasLogging);
    // Given an error_code, so a failed clean-up of the temporary directory does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST_F(StreamPlayTest, SegmentsThatStopComingEmptyTheBufferAndItFillsWhenTheyComeBack) {
    startPlaying(stream.liveUrl("cctv1"));
    ASSERT_TRUE(waitForWord("likely"));
    // Freezing the server stops new segments from coming, so the buffer drains to "unlikely" and
    // then "empty".
    stream.setFrozen(true);
    ASSERT_TRUE(waitForWord("empty", 15)) << ::testing::PrintToString(log.words);
    EXPECT_EQ(log.words, (Words{"ready", "filled", "likely", "unlikely", "empty"}));
    EXPECT_TRUE(item->playbackBufferEmpty());
    EXPECT_FALSE(item->playbackLikelyToKeepUp());
    uint64_t stalled = serial();
    // With nothing buffered the layer's frame serial must not move at all.
    runFor(0.5);
    EXPECT_EQ(serial(), stalled) << "pictures while nothing was buffered";

    stream.setFrozen(false);
    // Seven words: the five so far plus "filled" and "likely" once segments come again.
    ASSERT_TRUE(loop.runUntil([&] { return log.words.size() >= 7; }, 15)) << ::testing::PrintToString(log.words);
    EXPECT_EQ(log.words, (Words{"ready", "filled", "likely", "unlikely", "empty", "filled", "likely"}));
}

TEST_F(StreamPlayTest, AnEndingOrDyingLiveStreamFailsToPlayToItsEnd) {
    // The first pass ends the stream, so the second pass starts the server again before playing.
    for (bool serverDies : {false, true}) {
        SCOPED_TRACE(serverDies ? "server dies" : "stream ends");
        log = EventLog{};
        if (serverDies) {
            ASSERT_NE(stream.start(), 0);
        }
        startPlaying(stream.liveUrl("cctv1"));
        ASSERT_TRUE(waitForWord("likely"));
        if (serverDies)
            stream.stop();
        else
            stream.endStream();
        ASSERT_TRUE(waitForWord("failedToEnd", 20)) << ::testing::PrintToString(log.words);
        EXPECT_EQ(log.words, (Words{"ready", "filled", "likely", "failedToEnd"}));
        EXPECT_FALSE(log.lastError.empty());
        runFor(0.3);
        // Four words: nothing may follow "failedToEnd".
        EXPECT_EQ(log.words.size(), 4u) << "spoke after its end";
    }
}

TEST_F(StreamPlayTest, PauseHoldsThePictureAndPlayGoesOn) {
    startPlaying(stream.liveUrl("cctv1"));
    ASSERT_TRUE(waitForWord("likely"));
    // Runs 0.3 seconds of playback, so pictures are flowing before the pause.
    runFor(0.3);
    player->pause();
    EXPECT_EQ(player->rate(), 0.0);
    // The short run lets a picture already on its way land before the serial is taken as the held
    // one.
    runFor(0.1);
    uint64_t held = serial();
    runFor(0.6);
    EXPECT_EQ(serial(), held);
    player->play();
    EXPECT_TRUE(loop.runUntil([&] { return serial() > held; }, 3));
}

TEST_F(StreamPlayTest, AfterReplaceWithNoneTheOldItemIsSilentAndItsPlaybackEnds) {
    startPlaying(stream.liveUrl("cctv1"));
    ASSERT_TRUE(waitForWord("ready"));
    // Replaced right after ready: the buffer events that follow are already on their way or about to be.
    player->replaceCurrentItem(nullptr);
    // Counted right after the replacement; from here on the old item may not add a single word.
    size_t spoken = log.words.size();
    stream.setFrozen(true); // would make a live item report an empty buffer
    runFor(2.5);
    EXPECT_EQ(log.words.size(), spoken) << ::testing::PrintToString(log.words);
    EXPECT_FALSE(layer->isReadyForDisplay()) << "the replaced item's picture is still shown";
    EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(5));
    EXPECT_EQ(media::PlaybackSession::runningCount(), 0);

    // A new item in the same player speaks for itself only.
    stream.setFrozen(false);
    EventLog second;
    auto next = PlayerItem::create(stream.liveUrl("cctv2"));
    second.watch(*next);
    ASSERT_TRUE(player->replaceCurrentItem(next));
    // The old log stays at its count, while the new item's own log hears its words.
    ASSERT_TRUE(loop.runUntil([&] { return second.has("likely"); }, 10));
    EXPECT_EQ(log.words.size(), spoken);
    EXPECT_TRUE(loop.runUntil([&] { return layer->isReadyForDisplay(); }, 5));
}

TEST_F(StreamPlayTest, AnItemMayBeTornDownInsideItsOwnEvent) {
    struct Case {
        const char* word;
        std::function<void(StreamServer&)> provoke; // what makes the word come, once playing
    } cases[] = {
        {"ready", nullptr},
        {"likely", nullptr},
        {"empty", [](StreamServer& s) { s.setFrozen(true); }},
        {"failedToEnd", [](StreamServer& s) { s.endStream(); }},
        {"failed", [](StreamServer& s) { s.setPlaylistStatus(404); }},
    };
    // Each case tears everything down from inside the observer, once its word comes, and then
    // checks that no word follows.
    for (auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_NE(stream.start(), 0); // a fresh timeline for each case
        log = EventLog{};
        bool tornDown = false;
        // Called with each word as the log takes it; the test later expects the word that
        // triggered the teardown to be the last one in log.words.
        log.after = [&](const std::string& word) {
            if (word != c.word)
                return;
            // Everything goes: the player, its layer, the item and the very observer that is running.
            player->replaceCurrentItem(nullptr);
            item->removeObservers();
            item.reset();
            layer.reset();
            player.reset();
            tornDown = true;
        };
        // A 404 must be set before play, since that case fails on the first playlist; the other
        // cases provoke their word only once playback keeps up.
        if (std::string(c.word) == "failed")
            c.provoke(stream);
        startPlaying(stream.liveUrl("cctv1"));
        if (c.provoke && std::string(c.word) != "failed") {
            ASSERT_TRUE(waitForWord("likely"));
            c.provoke(stream);
        }
        ASSERT_TRUE(loop.runUntil([&] { return tornDown; }, 20)) << ::testing::PrintToString(log.words);
        size_t spoken = log.words.size();
        runFor(0.5);
        EXPECT_EQ(log.words.size(), spoken);
        EXPECT_EQ(log.words.back(), c.word);
        // Clears any 404, so the next case's playlist is served again.
        stream.setPlaylistStatus(0);
    }
}

} // namespace
