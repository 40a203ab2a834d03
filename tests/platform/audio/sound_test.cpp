#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FrameSlot.h"
#include "platform/media/PlaybackSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/SystemVolume.h"
#include "platform/media/ThreadReaper.h"
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "support/StreamServer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The stand-in stream's sound: a 440 Hz sine at 44.1 kHz, at ffmpeg's default amplitude of one eighth.
constexpr double kToneHz = 440;
constexpr double kToneAmplitude = 0.125;
constexpr int kDeviceRate = 48000;
constexpr int kChannels = 2;

// What the device was given, read back from SDL's "disk" driver: 48 kHz stereo float, written in real time.
struct Recording {
    std::vector<float> samples; // interleaved

    size_t frames() const { return samples.size() / kChannels; }
    float left(size_t frame) const { return samples[frame * kChannels]; }
    // The first frame that carries sound, or frames() when none does.
    size_t firstSound(size_t from = 0) const {
        for (size_t f = from; f < frames(); ++f)
            if (std::fabs(left(f)) > 1e-4f)
                return f;
        return frames();
    }
    float peak(size_t from, size_t to) const {
        float p = 0;
        for (size_t f = from; f < std::min(to, frames()); ++f)
            p = std::max({p, std::fabs(samples[f * kChannels]), std::fabs(samples[f * kChannels + 1])});
        return p;
    }
    // Rising zero crossings of the left channel per second of device time.
    double frequency(size_t from, size_t to) const {
        int rises = 0;
        for (size_t f = from + 1; f < std::min(to, frames()); ++f)
            if (left(f - 1) < 0 && left(f) >= 0)
                ++rises;
        return rises * double(kDeviceRate) / double(std::min(to, frames()) - from);
    }
};

// The players with sound through SDL's disk driver, which writes what would be played to a file: no sound card
// needed. The stand-in's live stream plays in real time; the manual clock only keeps its keys fresh.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        auto folder = (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) / "audio";
        std::filesystem::create_directories(folder);
        file = folder / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw");
        std::filesystem::remove(file);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

        TVPlayerSDKSettings::reset();
        clock = std::make_shared<rt::ManualClock>(1700000000.5);
        rt::Clock::install(clock);
        loop.reset();
        media::SystemVolume::shared().resetForTesting(1.0);
        saved = media::PlayerItem::defaultOptions();
        media::PlayerItemOptions quick;
        quick.openTimeout = 5;
        quick.readTimeout = 2;
        quick.liveStartIndex = -2;
        quick.likelyToKeepUpSeconds = 1.5;
        media::PlayerItem::setDefaultOptions(quick);
        ASSERT_NE(stream.start(), 0) << StreamServer::segmentError();

        std::string error;
        output = audio::SdlAudioOutput::open(&error);
        ASSERT_TRUE(output) << error;
        media::AudioOutput::install(output);
    }
    void TearDown() override {
        player.reset();
        EXPECT_TRUE(media::ThreadReaper::instance().waitIdle(10));
        EXPECT_EQ(media::PlaybackSession::runningCount(), 0);
        media::AudioOutput::install(nullptr);
        output.reset();
        stream.stop();
        media::PlayerItem::setDefaultOptions(saved);
        media::SystemVolume::shared().resetForTesting();
        loop.reset();
        rt::Clock::install(nullptr);
        TVPlayerSDKSettings::reset();
    }

    void startPlaying(bool muted = false) {
        auto item = media::PlayerItem::create(stream.liveUrl("cctv1"));
        ASSERT_TRUE(item);
        player = media::Player::create();
        player->setMuted(muted);
        ASSERT_TRUE(player->replaceCurrentItem(item));
        player->play();
    }
    void runFor(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        loop.runUntil([&] { return std::chrono::steady_clock::now() >= end; }, seconds + 1);
    }
    size_t framesWritten() const {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        return ec ? 0 : size_t(size) / (sizeof(float) * kChannels);
    }
    Recording recording() const {
        Recording r;
        std::ifstream in(file, std::ios::binary);
        in.seekg(0, std::ios::end);
        auto bytes = size_t(in.tellg());
        in.seekg(0);
        r.samples.resize(bytes / sizeof(float));
        in.read(reinterpret_cast<char*>(r.samples.data()), std::streamsize(r.samples.size() * sizeof(float)));
        return r;
    }
    // Runs until the device has been given sound; false after `limit` seconds without.
    bool waitForSound(double limit = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (std::chrono::steady_clock::now() < end) {
            runFor(0.1);
            auto r = recording();
            if (r.firstSound() < r.frames())
                return true;
        }
        return false;
    }
    uint64_t pictures() const { return player->frames()->serial(); }

    std::filesystem::path file;
    std::shared_ptr<rt::ManualClock> clock;
    rt::MainLoop& loop = rt::MainLoop::instance();
    media::PlayerItemOptions saved;
    StreamServer stream;
    std::shared_ptr<audio::SdlAudioOutput> output;
    std::shared_ptr<media::Player> player;
};

TEST_F(SoundTest, TheDeviceGetsTheStreamsToneInRealTimeAtTheSystemVolume) {
    startPlaying();
    ASSERT_TRUE(waitForSound()) << "no sound reached the device";
    size_t start = recording().firstSound();
    auto began = std::chrono::steady_clock::now();
    runFor(2.0);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    auto r = recording();
    size_t end = r.frames();

    // Sound runs without gaps, as fast as real time: the device is fed what it asks for and no more.
    size_t silent = 0;
    for (size_t f = start + kDeviceRate / 10; f < end; ++f)
        silent += std::fabs(r.left(f)) < 1e-4f && std::fabs(r.left(f - 1)) < 1e-4f;
    EXPECT_LT(silent, size_t(kDeviceRate / 100)) << "the sound had gaps";
    EXPECT_NEAR(double(end - start) / kDeviceRate, elapsed, 0.25);
    // Resampled from 44.1 kHz to the device's 48 kHz the tone keeps its pitch and, at full volume, its level.
    size_t from = start + kDeviceRate / 2;
    EXPECT_NEAR(r.frequency(from, from + kDeviceRate), kToneHz, kToneHz * 0.01);
    EXPECT_NEAR(r.peak(from, from + kDeviceRate), kToneAmplitude, 0.01);

    // The system volume scales what is heard while it plays.
    media::SystemVolume::shared().setValue(0.5);
    runFor(0.3);
    size_t halfFrom = recording().frames();
    runFor(0.6);
    auto half = recording();
    EXPECT_NEAR(half.peak(halfFrom, half.frames()) / r.peak(from, from + kDeviceRate), 0.5, 0.03);
}

TEST_F(SoundTest, ThePictureKeepsToTheSoundForTenSeconds) {
    // Each new picture from the start: its stream time, and how much the device had been given when it came.
    struct Shown {
        double time;
        size_t frames;
    };
    std::vector<Shown> shown;
    startPlaying();
    uint64_t last = 0;
    std::optional<std::chrono::steady_clock::time_point> end;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (std::chrono::steady_clock::now() < (end ? *end : limit)) {
        loop.runUntil([&] { return pictures() != last; }, 0.2);
        if (pictures() != last) {
            last = pictures();
            shown.push_back({player->frames()->latestTime(), framesWritten()});
        }
        if (!end && recording().firstSound() < framesWritten())
            end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }
    ASSERT_TRUE(end) << "no sound reached the device";
    auto r = recording();
    size_t first = r.firstSound();
    ASSERT_GT(shown.size(), 200u) << "pictures stopped coming";

    // Where the sound stands at each picture: the first sound and the first picture both begin the segment that
    // playback started with, and from there the sound runs with the device's samples. The device file grows a
    // buffer (21 ms) at a time, and the segment's first sound may sit an audio frame (23 ms) off its picture.
    double soundStart = shown.front().time;
    std::vector<double> apart;
    for (const Shown& s : shown) {
        if (s.frames <= first)
            continue;
        double heard = soundStart + double(s.frames - first) / kDeviceRate;
        apart.push_back(std::fabs(s.time - heard));
    }
    ASSERT_GT(apart.size(), 200u);
    std::sort(apart.begin(), apart.end());
    const double usual = apart[apart.size() * 95 / 100], worst = apart.back();
    // Nearly every picture is within 100 ms of the sound. A machine busy enough to wake this test late may show a
    // moment's lag beyond that, but a drift would leave the sound for good and fail both bounds.
    EXPECT_LT(usual, 0.1) << "the picture strayed from the sound";
    EXPECT_LT(worst, 0.25) << "the picture strayed from the sound";
    std::printf("pictures %zu, 95%% within %.0f ms of the sound, furthest %.0f ms\n", shown.size(), usual * 1000,
                worst * 1000);
    // And it did not stand still: the pictures went on with the sound for the ten seconds. (The disk device takes
    // its buffers on a sleeping thread, so on a busy machine it may have played somewhat less than ten seconds.)
    EXPECT_GT(shown.back().time - soundStart, 8.0);
}

TEST_F(SoundTest, PauseStopsTheSamplesAndPlayBringsThemBack) {
    startPlaying();
    ASSERT_TRUE(waitForSound());
    player->pause();
    size_t pausedAt = framesWritten();
    runFor(1.0);
    auto r = recording();
    // One device buffer may already have been on its way.
    size_t quietFrom = pausedAt + 2048;
    ASSERT_GT(r.frames(), quietFrom + kDeviceRate / 2) << "the device itself stopped";
    EXPECT_EQ(r.firstSound(quietFrom), r.frames()) << "sound went on while paused";

    player->play();
    runFor(0.5);
    auto resumed = recording();
    EXPECT_LT(resumed.firstSound(r.frames()), resumed.frames()) << "no sound after play";
}

TEST_F(SoundTest, AMutedPlayerShowsPicturesButSendsNoSound) {
    startPlaying(/*muted=*/true);
    ASSERT_TRUE(loop.runUntil([&] { return pictures() > 40; }, 10)) << "no pictures";
    auto r = recording();
    ASSERT_GT(r.frames(), size_t(kDeviceRate)) << "the device was not running";
    EXPECT_EQ(r.firstSound(), r.frames()) << "a muted player was heard";

    player->setMuted(false);
    EXPECT_TRUE(waitForSound(3)) << "unmuting brought no sound";
}

TEST_F(SoundTest, DevicesComingAndGoingAreRouteChangesOfTheAudioSession) {
    std::vector<int> reasons;
    rt::NotificationCenter::instance().addObserver(
        this, media::AudioSession::kRouteChangeNotification, [&](const rt::Notification& n) {
            reasons.push_back(n.userInfo.value(media::AudioSession::kRouteChangeReasonKey, -1));
        });
    SDL_AudioDeviceID before = output->device();
    ASSERT_NE(before, 0u);

    struct Case {
        Uint32 type;
        Uint32 which;
        media::RouteChangeReason reason;
    } cases[] = {
        {SDL_AUDIODEVICEADDED, 1, media::RouteChangeReason::NewDeviceAvailable},
        {SDL_AUDIODEVICEREMOVED, before, media::RouteChangeReason::OldDeviceUnavailable},
    };
    for (const Case& c : cases) {
        reasons.clear();
        SDL_Event event{};
        event.type = c.type;
        event.adevice.type = c.type;
        event.adevice.which = c.which;
        event.adevice.iscapture = 0;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        loop.runUntilIdle();
        EXPECT_EQ(reasons, std::vector<int>{int(c.reason)}) << c.type;
    }
    // The lost device was replaced by the default one, and a removal of some other device is no route change.
    EXPECT_NE(output->device(), 0u);
    reasons.clear();
    SDL_Event other{};
    other.type = other.adevice.type = SDL_AUDIODEVICEREMOVED;
    other.adevice.which = output->device() + 7;
    ASSERT_EQ(SDL_PushEvent(&other), 1);
    loop.runUntilIdle();
    EXPECT_TRUE(reasons.empty());
    rt::NotificationCenter::instance().removeObserver(this);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace
