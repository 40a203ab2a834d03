#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/FrameSlot.h"
#include "platform/media/PlaybackSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/ThreadReaper.h"
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "support/StreamServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// An audio device whose clock runs at a pace of its own: it takes `speed` seconds of sound every second, as a
// sound card whose crystal is off would (exaggerated, so the difference from the wall clock shows quickly).
class PacedOutput : public media::AudioOutput {
public:
    explicit PacedOutput(double speed) : speed_(speed) {
        thread_ = std::thread([this] {
            // The device's clock is its own crystal: what it has taken follows the time gone by, not how often
            // this thread got to run (a busy machine wakes it late, and it then takes more at once).
            const auto start = std::chrono::steady_clock::now();
            long long taken = 0;
            std::vector<float> buffer;
            while (!done_) {
                double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                int frames = int(std::llround(elapsed * 48000 * speed_) - taken);
                if (frames > 0) {
                    buffer.assign(size_t(frames) * 2, 0.0f);
                    render(buffer.data(), frames, std::chrono::milliseconds(0));
                    taken += frames;
                    for (float s : buffer)
                        heard_ += s != 0.0f;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~PacedOutput() override {
        done_ = true;
        thread_.join();
    }
    std::optional<media::AudioFormat> format() const override { return media::AudioFormat{48000, 2}; }
    long heard() const { return heard_.load(); }

private:
    const double speed_;
    std::atomic<bool> done_{false};
    std::atomic<long> heard_{0};
    std::thread thread_;
};

class SoundClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        TVPlayerSDKSettings::reset();
        rt::Clock::install(std::make_shared<rt::ManualClock>(1700000000.5)); // keeps the stream's keys fresh
        loop.reset();
        saved = media::PlayerItem::defaultOptions();
        media::PlayerItemOptions quick;
        quick.openTimeout = 5;
        quick.readTimeout = 2;
        quick.liveStartIndex = -3;
        quick.likelyToKeepUpSeconds = 1.5;
        media::PlayerItem::setDefaultOptions(quick);
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();
    }
    void TearDown() override {
        player.reset();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        EXPECT_EQ(media::PlaybackSession::runningCount(), 0);
        media::AudioOutput::install(nullptr);
        stream.stop();
        media::PlayerItem::setDefaultOptions(saved);
        loop.reset();
        rt::Clock::install(nullptr);
        TVPlayerSDKSettings::reset();
    }
    void runFor(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        loop.runUntil([&] { return std::chrono::steady_clock::now() >= end; }, seconds + 1);
    }

    rt::MainLoop& loop = rt::MainLoop::instance();
    media::PlayerItemOptions saved;
    StreamServer stream;
    std::shared_ptr<media::Player> player;
};

// With sound the pictures keep to the device's clock, whatever pace it has; with no device, to the wall clock.
// Muted sound still keeps the time.
TEST_F(SoundClockTest, PicturesFollowTheSoundDevicesClock) {
    struct Case {
        const char* name;
        double deviceSpeed; // 0: no device
        bool muted;
        double expectedPace;
    } cases[] = {
        {"slow device", 0.7, false, 0.7},
        {"fast device", 1.3, false, 1.3},
        {"slow device, muted", 0.7, true, 0.7},
        {"no device", 0, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<PacedOutput> output;
        if (c.deviceSpeed > 0)
            output = std::make_shared<PacedOutput>(c.deviceSpeed);
        media::AudioOutput::install(output);
        player = media::Player::create();
        player->setMuted(c.muted);
        ASSERT_TRUE(player->replaceCurrentItem(media::PlayerItem::create(stream.liveUrl("cctv1"))));
        player->play();
        ASSERT_TRUE(loop.runUntil([&] { return player->frames()->serial() > 5; }, 10)) << "no pictures";
        runFor(0.3);

        double from = player->frames()->latestTime();
        auto began = std::chrono::steady_clock::now();
        runFor(2.5);
        double pace = (player->frames()->latestTime() - from) /
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_NEAR(pace, c.expectedPace, 0.08);
        if (output) {
            EXPECT_EQ(output->heard() > 0, !c.muted);
        }

        player.reset();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        media::AudioOutput::install(nullptr);
    }
}

} // namespace
