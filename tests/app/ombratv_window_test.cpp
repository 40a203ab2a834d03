#include "app/DemoBackEnd.h"
#include "app/OmbratvProcess.h"
#include "platform/net/HttpServer.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What SDL's disk audio driver wrote: the device's 48 kHz stereo float, as the speakers would have played it.
constexpr int kDeviceRate = 48000;
constexpr int kChannels = 2;

struct Recording {
    std::vector<float> samples; // interleaved

    static Recording read(const fs::path& file) {
        Recording r;
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        r.samples.resize(bytes.size() / sizeof(float));
        std::memcpy(r.samples.data(), bytes.data(), r.samples.size() * sizeof(float));
        return r;
    }
    size_t frames() const { return samples.size() / kChannels; }
    float left(size_t f) const { return samples[f * kChannels]; }
    // The first frame of the first stretch of `length` frames whose every tenth of a second carries sound.
    std::optional<size_t> soundingStretch(size_t length) const {
        const size_t tenth = kDeviceRate / 10;
        size_t run = 0;
        for (size_t start = 0; start + tenth <= frames(); start += tenth) {
            run = peak(start, start + tenth) > 0.02f ? run + tenth : 0;
            if (run >= length)
                return start + tenth - run;
        }
        return std::nullopt;
    }
    float peak(size_t from, size_t to) const {
        float p = 0;
        for (size_t i = from * kChannels; i < to * kChannels && i < samples.size(); ++i)
            p = std::max(p, std::fabs(samples[i]));
        return p;
    }
    // Rising zero crossings of the left channel per second at the device's rate.
    double frequency(size_t from, size_t to) const {
        int rises = 0;
        for (size_t f = from + 1; f < to; ++f)
            if (left(f - 1) < 0 && left(f) >= 0)
                ++rises;
        return rises * double(kDeviceRate) / double(to - from);
    }
};

// A PNG's size in pixels, from its header.
std::pair<int, int> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return {be(16), be(20)};
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the process holds the client end of a loopback TCP connection from clientPort to serverPort: found in
// the system's connection tables and among the process's own descriptors.
bool holdsConnection(pid_t pid, uint16_t clientPort, uint16_t serverPort) {
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(readText(table));
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            auto port = [](const std::string& address) {
                auto colon = address.rfind(':');
                return colon == std::string::npos ? 0ul : std::stoul(address.substr(colon + 1), nullptr, 16);
            };
            if (port(local) == clientPort && port(remote) == serverPort)
                inodes.push_back("socket:[" + inode + "]");
        }
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = fs::read_symlink(entry.path(), ec).string();
        for (const auto& inode : inodes)
            if (target == inode)
                return true;
    }
    return false;
}

// The ombratv command as a person starts it on a desktop, against the demo back end (its own program): SDL's
// offscreen video stands in for the display and its disk audio driver for the speakers, so what the run plays
// is written to a file. Nothing here assembles a window or a sound output of its own.
class OmbratvWindowCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ombratv-window-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_TRUE(demo.start(dir / "demo.log", environment({}))) << readText(dir / "demo.log");
        appServer = demo.appServer;
        streamServer = demo.streamServer;
    }
    void TearDown() override {
        demo.stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    using Env = std::vector<std::pair<std::string, std::string>>;

    // The test's home folders and the given environment (no display, no SDL drivers unless given). The values
    // point into env and the fixture, so the list is used at once.
    std::vector<std::pair<std::string, const char*>> environment(const Env& env) {
        homes = {{"HOME", dir.string()},
                 {"XDG_CONFIG_HOME", (dir / "config").string()},
                 {"XDG_DATA_HOME", (dir / "share").string()},
                 {"XDG_CACHE_HOME", (dir / "cache").string()},
                 {"XDG_RUNTIME_DIR", (dir / "run").string()},
                 // No GL is needed, and a GL driver's allocations outlive its unloading.
                 {"SDL_VIDEO_EGL_DRIVER", "none"},
                 {"SDL_VIDEO_GL_DRIVER", "none"}};
        std::vector<std::pair<std::string, const char*>> out;
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "PULSE_SERVER"})
            out.emplace_back(name, nullptr);
        for (const auto& [name, value] : homes)
            out.emplace_back(name, value.c_str());
        for (const auto& [name, value] : env)
            out.emplace_back(name, value.c_str());
        return out;
    }

    // The command's options for a fresh data folder on the demo back end.
    std::vector<std::string> command(std::vector<std::string> more) const {
        std::vector<std::string> args = {"--data-dir", (dir / "data").string(), "--app-server",
                                         appServer,    "--stream-server",       streamServer};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Waits until `done` holds or the command ends on its own (a fault: -1000 - its status); then stops it as a
    // person would and gives its exit status.
    // The limit is far above a run on a quiet machine (about 30 s): each touch waits for its screen to come to rest,
    // which a busy machine makes later.
    template <class Done> int runUntil(OmbratvProcess& command, Done done, std::chrono::seconds limit = 160s) {
        if (!command.waitFor(done, limit) && !command.running())
            return -1000 - command.stop();
        return command.stop();
    }

    fs::path dir;
    Env homes;
    DemoBackEnd demo;
    std::string appServer, streamServer;
};

TEST_F(OmbratvWindowCommandTest, AChannelTappedInTheWindowIsHeardAtItsPitch) {
    // First start: the guide swiped to its last page and entered, the upgrade offer cancelled, then the home
    // page's live cell: the channel "翁布拉综合", whose sound is a 440 Hz tone sent at 44.1 kHz.
    constexpr double kToneHz = 440;
    const fs::path sound = dir / "speakers.raw", shot = dir / "playing.png", log = dir / "ombratv.log";
    OmbratvProcess ombratv(
        OMBRATV_EXECUTABLE,
        command({"--window", "--pan", "300,300,40,300@1", "--tap", "187.5,609@2.5", "--tap", "120,391@5.5", "--tap",
                 "187,480@7", "--screenshot", shot.string(), "--after", "12"}),
        environment(
            {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound.string()}}),
        log);
    ASSERT_TRUE(ombratv.started());
    // Two seconds of sound after the picture was taken are plenty to judge.
    auto twoSeconds = [&] {
        return fs::exists(shot) && Recording::read(sound).soundingStretch(2 * kDeviceRate).has_value();
    };
    EXPECT_EQ(runUntil(ombratv, twoSeconds), 0) << readText(log);
    const std::string said = readText(log);
    EXPECT_NE(said.find("sound through SDL's disk audio driver"), std::string::npos) << said;
    EXPECT_EQ(said.find("playing silently"), std::string::npos) << said;
    EXPECT_NE(said.find("at scale 1\n"), std::string::npos) << "SDL's offscreen display is 1024 x 768: " << said;

    Recording r = Recording::read(sound);
    ASSERT_GT(r.frames(), size_t(kDeviceRate)) << "the device was fed all along";
    EXPECT_LT(r.peak(0, kDeviceRate / 2), 0.001f) << "silence before anything plays";
    auto from = r.soundingStretch(2 * kDeviceRate);
    ASSERT_TRUE(from) << "no two seconds of sound in " << r.frames() << " frames; " << said;
    // Resampled to the device's rate the tone keeps its pitch: played at the stream's own rate.
    const size_t start = *from + kDeviceRate / 2, end = start + kDeviceRate;
    EXPECT_NEAR(r.frequency(start, end), kToneHz, kToneHz * 0.01);
    EXPECT_GT(r.peak(start, end), 0.1f);
    EXPECT_LT(r.peak(start, end), 0.3f);
}

TEST_F(OmbratvWindowCommandTest, WithTheLocalPortHeldByAnotherProgramTheChannelPlaysItsOwnRouteAndAsksItNothing) {
    // Another program holds the local playlist server's port and would serve channel 104 (a 587 Hz tone) in
    // place of any playlist asked of it. Another run of the command may hold the port for a while: wait for it.
    constexpr uint16_t kLocalPort = 12345;
    constexpr double kChannel101Hz = 440;
    // Other programs on the machine may ask too: only the command's own requests count.
    std::atomic<int> asked{0};
    std::atomic<pid_t> command{0};
    const std::string otherChannel = "http://" + streamServer + "/live/ch104.m3u8";
    net::HttpServer squatter([&](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        if (command != 0 && holdsConnection(command, request.remotePort, kLocalPort))
            ++asked;
        responder->respond(302, {{"Location", otherChannel}});
    });
    std::string why;
    auto until = std::chrono::steady_clock::now() + 90s;
    while (!squatter.start(kLocalPort, &why) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(squatter.isRunning()) << why;

    // Channel 101's routes: one that is dead, one through the local playlist server, one straight to the stream.
    // Each start walks in as a first one does, so the same touches reach the channel.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        const std::string n = std::to_string(run);
        const fs::path sound = dir / ("speakers" + n + ".raw"), shot = dir / ("playing" + n + ".png"),
                       log = dir / ("ombratv" + n + ".log");
        std::vector<std::string> args = {
            "--data-dir", (dir / ("data" + n)).string(), "--app-server", appServer, "--stream-server", streamServer};
        args.insert(args.end(), {"--window", "--pan", "300,300,40,300@1", "--tap", "187.5,609@2.5", "--tap",
                                 "120,391@5.5", "--tap", "187,480@7", "--screenshot", shot.string(), "--after", "12"});
        OmbratvProcess ombratv(
            OMBRATV_EXECUTABLE, args,
            environment(
                {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound.string()}}),
            log);
        ASSERT_TRUE(ombratv.started());
        command = ombratv.pid();
        auto twoSeconds = [&] {
            return fs::exists(shot) && Recording::read(sound).soundingStretch(2 * kDeviceRate).has_value();
        };
        EXPECT_EQ(runUntil(ombratv, twoSeconds), 0) << readText(log);
        command = 0;
        const std::string said = readText(log);
        // One line says it, whoever else noticed: every line that mentions the refused port counts.
        auto refused = linesWith(said, "Address already in use");
        EXPECT_EQ(refused.size(), 1u) << said;
        EXPECT_EQ(linesWith(said, "skipped").size(), 1u) << said;
        for (const auto& line : refused)
            EXPECT_NE(line.find("skipped: the local playlist server could not listen (127.0.0.1:12345: Address already "
                                "in use)"),
                      std::string::npos)
                << line;

        Recording r = Recording::read(sound);
        auto from = r.soundingStretch(2 * kDeviceRate);
        ASSERT_TRUE(from) << said;
        const size_t start = *from + kDeviceRate / 2, end = start + kDeviceRate;
        EXPECT_NEAR(r.frequency(start, end), kChannel101Hz, kChannel101Hz * 0.01) << "another channel played";
    }
    EXPECT_EQ(asked.load(), 0) << "a request went to a listener the command did not start";
}

TEST_F(OmbratvWindowCommandTest, TheStartSaysWhereThePictureAndTheSoundGo) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        Env env;
        std::vector<std::string> said, notSaid;
        std::pair<int, int> picture; // the screenshot's pixels: the screen's scale
    };
    const std::string nowhere = (dir / "nowhere.raw").string();
    const std::vector<Case> cases{
        // Without XDG_RUNTIME_DIR, a Wayland probe would complain on a line of its own.
        {"a display announced that does not answer",
         {},
         {{"DISPLAY", ":99999"}, {"XDG_RUNTIME_DIR", ""}},
         {"no display answered at DISPLAY=:99999: running headless"},
         {"window of", "sound through", "XDG_RUNTIME_DIR"},
         {750, 1334}},
        {"a display that does not answer, with the screen's size and scale",
         {"--size", "320x568", "--scale", "1"},
         {{"DISPLAY", ":99999"}},
         {"no display answered at DISPLAY=:99999: running headless"},
         {"window of"},
         {320, 568}},
        {"a Wayland display announced that does not answer",
         {},
         {{"WAYLAND_DISPLAY", "ombratv-nowhere-0"}},
         {"no display answered at WAYLAND_DISPLAY=ombratv-nowhere-0: running headless"},
         {"window of", "sound through"},
         {750, 1334}},
        {"--window with nothing but SDL's offscreen driver, not asked for",
         {"--window"},
         {},
         {"no window (only SDL's offscreen video driver answered): running headless"},
         {"window of", "no display answered"},
         {750, 1334}},
        {"the offscreen driver asked for, and no sound device",
         {"--window"},
         {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "ombratv-no-such-driver"}},
         {"window of 375x667 points at scale 1\n", "playing silently"},
         {"running headless", "sound through"},
         {375, 667}},
        {"--scale wins over the fitting one",
         {"--window", "--scale", "2"},
         {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", nowhere}},
         {"window of 375x667 points at scale 2\n", "sound through SDL's disk audio driver"},
         {"running headless", "playing silently"},
         {750, 1334}},
        {"--headless wins over an announced display",
         {"--headless"},
         {{"DISPLAY", ":99999"}},
         {},
         {"window of", "running headless", "sound"},
         {750, 1334}},
        {"--size and --scale without a window",
         {"--headless", "--size", "320x568", "--scale", "1"},
         {},
         {},
         {"window of", "running headless"},
         {320, 568}},
        {"a Wayland display that cannot be found",
         {},
         {{"WAYLAND_DISPLAY", "ombratv-nowhere-0"}, {"XDG_RUNTIME_DIR", ""}},
         {"no display answered at WAYLAND_DISPLAY=ombratv-nowhere-0: running headless (",
          "Wayland was not tried: without XDG_RUNTIME_DIR its display cannot be found)"},
         {"window of", "XDG_RUNTIME_DIR is invalid"},
         {750, 1334}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shot = dir / ("start" + std::to_string(n) + ".png"),
                       log = dir / ("start" + std::to_string(n) + ".log");
        ++n;
        auto options = c.options;
        options.insert(options.end(), {"--screenshot", shot.string(), "--after", "1"});
        OmbratvProcess ombratv(OMBRATV_EXECUTABLE, command(options), environment(c.env), log);
        ASSERT_TRUE(ombratv.started());
        EXPECT_EQ(runUntil(ombratv, [&] { return fs::exists(shot); }), 0) << readText(log);
        const std::string said = readText(log);
        for (const auto& line : c.said)
            EXPECT_NE(said.find(line), std::string::npos) << "missing \"" << line << "\" in:\n" << said;
        for (const auto& line : c.notSaid)
            EXPECT_EQ(said.find(line), std::string::npos) << "unexpected \"" << line << "\" in:\n" << said;
        EXPECT_EQ(pngSize(shot), c.picture);
    }
}

} // namespace
