#include "PlayerTestSupport.h"
#include "platform/media/PlaybackSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/ThreadReaper.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace media_test;

// A port that nothing listens on: bound once by us, then closed.
uint16_t closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<rt::ManualClock>(1000.0);
        rt::Clock::install(clock);
        loop.reset();
        saved = PlayerItem::defaultOptions();
        media::PlayerItemOptions quick;
        quick.openTimeout = 5;
        quick.readTimeout = 2;
        PlayerItem::setDefaultOptions(quick);
    }
    void TearDown() override {
        PlayerItem::setDefaultOptions(saved);
        // Every playback a test started has been stopped; its threads must end on their own.
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        loop.reset();
        rt::Clock::install(nullptr);
    }
    void startTick() { rt::postToMain(Tick{ticks}); }
    void stopTick() { *ticks = -1; }
    // Runs the loop until the tick has gone round n more times.
    bool ticksGoOn(int n = 20, double limit = 5) {
        int target = *ticks + n;
        return loop.runUntil([&] { return *ticks >= target; }, limit);
    }

    std::shared_ptr<rt::ManualClock> clock;
    rt::MainLoop& loop = rt::MainLoop::instance();
    media::PlayerItemOptions saved;
    std::shared_ptr<int> ticks = std::make_shared<int>(0);
};

TEST_F(PlayerTest, TextThatIsNoUrlMakesNoItem) {
    for (const char* text : {"", "not a url", "http://exa mple.com/x", "://host/x", "1http://host", "http://h/%zz",
                             "http://h/%4", "http://直播/x", "http://h/\x01", "rtmp:"})
        EXPECT_FALSE(PlayerItem::create(text)) << text;
    for (const char* text :
         {"http://127.0.0.1:1/m3u8?id=a%20b&key=", "HTTPS://h/x", "rtmp://h/live", "file:///etc/passwd"})
        EXPECT_TRUE(PlayerItem::create(text)) << text;
}

// The stand-in's own failures are in the stream tests; these are the ones it cannot show.
TEST_F(PlayerTest, RepliesThatAreNoStreamAndLocalFilesFailOnce) {
    net::HttpServer server([](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
        responder->respond(200, {{"Content-Type", "text/plain"}}, "no playlist here");
    });
    ASSERT_TRUE(server.start());
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(server.port()) + "/m3u8",
        "file:///etc/hostname",
    };
    startTick();
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto item = PlayerItem::create(url);
        ASSERT_TRUE(item);
        EventLog log;
        log.watch(*item);
        auto player = media::Player::create(item);
        player->play();
        EXPECT_EQ(item->status(), PlayerItemStatus::Unknown) << "decided inside the call";
        ASSERT_TRUE(loop.runUntil([&] { return !log.words.empty(); }, 10));
        EXPECT_TRUE(ticksGoOn(5)); // and a little more time for any stray event
        EXPECT_EQ(log.words, Words{"failed"});
        EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
        EXPECT_FALSE(item->error().empty());
    }
    stopTick();
}

TEST_F(PlayerTest, AServerThatNeverAnswersTimesOutAndClosingItNeverBlocks) {
    std::mutex mutex;
    std::vector<std::shared_ptr<net::HttpResponder>> held; // answered never
    net::HttpServer server([&](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(responder));
    });
    ASSERT_TRUE(server.start());
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/m3u8";
    startTick();

    // With a short open time-out the item fails by itself.
    media::PlayerItemOptions shortOpen = PlayerItem::defaultOptions();
    shortOpen.openTimeout = 0.5;
    shortOpen.readTimeout = 30;
    auto item = PlayerItem::create(url, shortOpen);
    EventLog log;
    log.watch(*item);
    auto player = media::Player::create(item);
    ASSERT_TRUE(loop.runUntil([&] { return !log.words.empty(); }, 10));
    EXPECT_EQ(log.words, std::vector<std::string>{"failed"});
    EXPECT_EQ(item->error(), "timed out");

    // With long time-outs, dropping the item while its read hangs neither blocks nor lets it speak.
    media::PlayerItemOptions patient = shortOpen;
    patient.openTimeout = 60;
    auto hanging = PlayerItem::create(url, patient);
    EventLog hangingLog;
    hangingLog.watch(*hanging);
    player->replaceCurrentItem(hanging);
    ASSERT_TRUE(loop.runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return held.size() >= 2;
        },
        10));
    EXPECT_TRUE(ticksGoOn());
    player->replaceCurrentItem(nullptr);
    player.reset();
    // The hung read notices within a tenth of a second; a close that waited for it would have seen it end.
    EXPECT_GT(media::PlaybackSession::runningCount(), 0) << "closing waited for the playback to end";
    EXPECT_TRUE(ticksGoOn());
    EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(5)) << "the hung playback did not end";
    EXPECT_EQ(media::PlaybackSession::runningCount(), 0);
    stopTick();
    loop.runUntilIdle();
    EXPECT_TRUE(hangingLog.words.empty());
    EXPECT_EQ(hanging->status(), PlayerItemStatus::Unknown);
    server.stop();
}

TEST_F(PlayerTest, AnEventAlreadyOnItsWayIsDroppedOnceTheItemIsReplaced) {
    auto item = PlayerItem::create("http://127.0.0.1:" + std::to_string(closedPort()) + "/m3u8");
    EventLog log;
    log.watch(*item);
    auto player = media::Player::create(item);
    // The playback ends after posting its failure; the main loop does not run meanwhile, so the event waits there.
    for (int i = 0; i < 1000 && media::PlaybackSession::runningCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(media::PlaybackSession::runningCount(), 0);
    player->replaceCurrentItem(nullptr);
    loop.runUntilIdle();
    EXPECT_TRUE(log.words.empty());
    EXPECT_EQ(item->status(), PlayerItemStatus::Unknown);
}

TEST_F(PlayerTest, AnItemPlaysInOnePlayerOnce) {
    auto item = PlayerItem::create("http://127.0.0.1:" + std::to_string(closedPort()) + "/m3u8");
    auto first = media::Player::create(item);
    auto second = media::Player::create();
    EXPECT_FALSE(second->replaceCurrentItem(item));
    EXPECT_FALSE(second->currentItem());
    EXPECT_TRUE(first->replaceCurrentItem(item)); // already its item: nothing to do
    first->replaceCurrentItem(nullptr);
    EXPECT_FALSE(first->replaceCurrentItem(item)) << "a used item started again";
    EXPECT_FALSE(first->currentItem());
}

} // namespace
