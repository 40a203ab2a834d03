/*
 * Tests the local HLS server the player's tests run against. Each test gets a manual clock fixed
 * half a second into 1700000000 and a server already started, and drives it only through
 * LoopbackClient fetches. The first test checks that the server checks keys for freshness, keeps a
 * record of playlist requests, and serves playlists and segments. The second test flips the
 * failure switches one after another: a status override, an empty body, end of stream, held
 * segments and a stop. The clock is installed before start and removed only after stop, so the
 * server never runs without it.
 */
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/rt/Clock.h"
#include "support/LoopbackClient.h"
#include "support/StreamServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The stand-in's own promises, which the player's tests lean on.
class StreamServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TVPlayerSDKSettings::reset();
        // The current second is 1700000000. A key for 1700000001 is one second ahead and passes,
        // while a key for 1699999998 is two seconds behind and is refused.
        clock = std::make_shared<rt::ManualClock>(1700000000.5);
        rt::Clock::install(clock);
        // A zero return fails the fixture, and the text of segmentError is printed with the
        // failure.
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
    }
    void TearDown() override {
        stream.stop();
        rt::Clock::install(nullptr);
    }
    std::string playlistUrl(const std::string& key) const {
        // The key is appended unescaped, so the empty case sends a bare "key=" and the forged text
        // goes in byte for byte.
        return "http://" + stream.authority() + "/m3u8?id=ch&version=3.0.0&rate=1000k&key=" + key;
    }
    std::shared_ptr<rt::ManualClock> clock;
    StreamServer stream;
};

TEST_F(StreamServerTest, AnswersOnlyAFreshKeyWithALivePlaylistOfItsOwnSegments) {
    struct Case {
        std::string key;
        long status;
    } cases[] = {
        {TimeKey::keyForTime(1700000000), 200},
        {TimeKey::keyForTime(1700000001), 200}, // within the tolerance of a second
        {TimeKey::keyForTime(1699999998), 403}, // stale
        {"", 403},
        {"forged-key-text!", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LoopbackClient::fetch(playlistUrl(c.key)).status, c.status);
    }
    // Refused requests are recorded too, so there is one hit per case, and hits[2] is the stale
    // key's request.
    auto hits = stream.playlistHits();
    ASSERT_EQ(hits.size(), std::size(cases));
    EXPECT_TRUE(hits[0].keyValid);
    EXPECT_EQ(hits[0].keySecond, 1700000000u);
    EXPECT_EQ(hits[0].id, "ch");
    EXPECT_FALSE(hits[2].keyValid);

    auto reply = LoopbackClient::fetch(stream.liveUrl());
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.rfind("#EXTM3U\n", 0), 0u);
    EXPECT_EQ(reply.body.find("#EXT-X-ENDLIST"), std::string::npos) << "live until told otherwise";
    // Segment lines are absolute URLs on the server's own authority, so the first one found can be
    // fetched directly.
    size_t at = reply.body.find("http://" + stream.authority() + "/seg/");
    ASSERT_NE(at, std::string::npos) << reply.body;
    // The URL runs from its start to the end of its line.
    std::string segmentUrl = reply.body.substr(at, reply.body.find('\n', at) - at);
    auto segment = LoopbackClient::fetch(segmentUrl);
    EXPECT_EQ(segment.status, 200);
    EXPECT_EQ(segment.header("Content-Type"), "video/mp2t");
    ASSERT_FALSE(segment.body.empty());
    // 0x47 is the sync byte that begins every MPEG-TS packet.
    EXPECT_EQ(segment.body[0], 0x47) << "an MPEG-TS packet";
    EXPECT_EQ(LoopbackClient::fetch("http://" + stream.authority() + "/seg/999999.ts").status, 404)
        << "no segment from the future";
    EXPECT_EQ(LoopbackClient::fetch("http://" + stream.authority() + "/other").status, 404);
}

TEST_F(StreamServerTest, FailureSwitchesActAsTold) {
    std::string url = stream.liveUrl();
    stream.setPlaylistStatus(500);
    EXPECT_EQ(LoopbackClient::fetch(url).status, 500);
    // Zero clears the status override so the following checks see normal replies.
    stream.setPlaylistStatus(0);
    stream.setEmptyPlaylist(true);
    auto empty = LoopbackClient::fetch(url);
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.empty());
    stream.setEmptyPlaylist(false);

    stream.endStream();
    auto ended = LoopbackClient::fetch(url);
    EXPECT_NE(ended.body.find("#EXT-X-ENDLIST\n"), std::string::npos);

    // A held segment is answered only when released.
    stream.setHoldSegments(true);
    LoopbackClient::Reply held;
    std::thread client([&] { held = LoopbackClient::fetch("http://" + stream.authority() + "/seg/0.ts"); });
    // This polls for up to about half a second until the server has seen the request. The extra 50
    // ms that follows gives a reply time to arrive if holding failed. A status of 0 means no reply
    // yet.
    for (int i = 0; i < 100 && stream.segmentRequests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(held.status, 0) << "still waiting";
    stream.setHoldSegments(false);
    client.join();
    EXPECT_EQ(held.status, 200);

    // Dying mid-play: a held request is cut off and nothing answers afterwards.
    stream.setHoldSegments(true);
    LoopbackClient::Reply cut;
    std::thread second([&] { cut = LoopbackClient::fetch("http://" + stream.authority() + "/seg/1.ts"); });
    for (int i = 0; i < 100 && stream.segmentRequests() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The port is read before stop so the closed port can still be probed afterwards.
    uint16_t port = stream.port();
    stream.stop();
    second.join();
    // This libcurl code means the connection closed without any reply.
    EXPECT_EQ(cut.code, CURLE_GOT_NOTHING);
    EXPECT_FALSE(LoopbackClient::canConnect("127.0.0.1", port));
}

} // namespace
