// Playing a channel of the demo back end in the window (the offscreen driver unless a display is asked for):
// processor time per second of video of this process, against the same stream played side by side, for the
// same time, by "ffplay -nodisp" (sound only) plus "ffmpeg -f null" (decoding everything). The goal is no more
// than 1.5 times their sum. The demo back end runs in a child process of its own, so its encoding is not counted.
//
// Counters: "app_cpu_per_s" (this process), "ffplay_cpu_per_s", "ffmpeg_cpu_per_s", "ratio" (app / their sum),
// "pictures_per_s" (decoded pictures shown), "frames_per_s" (window frames), "view_drawings" (full drawings of
// the view tree during the measurement).
#include "app/AppDelegate.h"
#include "app/AppLauncher.h"
#include "app/AppSettings.h"
#include "demo/DemoCatalog.h"
#include "demo/DemoServers.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/window/WindowHost.h"
#include "player/OrvPlayerView.h"
#include "player/PlayViewController.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kChannel = 102; // its first route plays straight from the stream server

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double cpuSeconds(const rusage& use) {
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Runs the main loop for a stretch of real time.
void runFor(double seconds) {
    auto stop = rt::Timer::create(seconds, false, [] { rt::MainLoop::instance().quit(); });
    rt::MainLoop::instance().run();
}

// The demo back end in a forked child (forked before this process starts any thread): the ports come back
// through a pipe, and the child ends when the parent closes its end of the other one.
struct DemoChild {
    pid_t pid = -1;
    int keepAlive = -1;
    uint16_t appPort = 0, streamPort = 0;

    bool start() {
        int ports[2], alive[2];
        if (pipe(ports) != 0 || pipe(alive) != 0)
            return false;
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(ports[0]);
            close(alive[1]);
            DemoServers servers;
            DemoServers::Options options;
            options.idleAfter = 600;
            std::string error;
            if (!servers.start(options, &error)) {
                std::fprintf(stderr, "demo back end: %s\n", error.c_str());
                _exit(1);
            }
            std::string line = std::to_string(servers.appPort()) + " " + std::to_string(servers.streamPort()) + "\n";
            if (write(ports[1], line.data(), line.size()) < 0)
                _exit(1);
            char c;
            while (read(alive[0], &c, 1) > 0) {
            }
            servers.stop();
            _exit(0);
        }
        close(ports[1]);
        close(alive[0]);
        keepAlive = alive[1];
        char buffer[64] = {};
        ssize_t n = read(ports[0], buffer, sizeof buffer - 1);
        close(ports[0]);
        unsigned a = 0, s = 0;
        if (n <= 0 || std::sscanf(buffer, "%u %u", &a, &s) != 2)
            return false;
        appPort = uint16_t(a);
        streamPort = uint16_t(s);
        return true;
    }
    ~DemoChild() {
        if (keepAlive >= 0)
            close(keepAlive);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
};

// A reference player in a child process; stopped with SIGINT, its processor time read back from wait4.
struct Reference {
    pid_t pid = -1;
    bool start(const std::vector<std::string>& args) {
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return true;
    }
    // Processor seconds; negative when it ended on its own with an error before the stop.
    double stop() {
        if (pid <= 0)
            return -1;
        kill(pid, SIGINT);
        int status = 0;
        rusage use{};
        wait4(pid, &status, 0, &use);
        pid = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            return -1;
        return cpuSeconds(use);
    }
};

void BM_PlayChannelInWindow(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // No sound card: the players play into SDL's dummy device.
    if (!std::getenv("SDL_AUDIODRIVER") && !std::filesystem::exists("/dev/snd") && !std::getenv("PULSE_SERVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    DemoChild demo;
    if (!demo.start()) {
        state.SkipWithError("the demo back end did not start");
        return;
    }
    rt::MainLoop::instance().reset();
    window::WindowHostOptions hostOptions;
    hostOptions.visible = std::getenv("OMBRA_BENCH_SHOW") != nullptr;
    auto host = window::WindowHost::create(hostOptions);
    if (!host) {
        state.SkipWithError("no window could be opened");
        return;
    }
    // Sound as the window's run plays it, so this process decodes and mixes the audio as ffplay does.
    std::string noSound;
    auto sound = audio::SdlAudioOutput::open(&noSound);
    if (!sound) {
        state.SkipWithError(("no sound device: " + noSound).c_str());
        return;
    }
    media::AudioOutput::install(sound);
    char folder[] = "/tmp/ombra-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no data folder");
        return;
    }
    AppSettings settings = AppSettings::defaults();
    settings.appServerHost = "127.0.0.1";
    settings.appServerPort = demo.appPort;
    settings.streamHost = "127.0.0.1";
    settings.streamPort = demo.streamPort;
    settings.protocolKey = DemoServers::Options{}.protocolKey;
    settings.dataDir = folder;
    std::string error;
    if (!AppLauncher::apply(settings, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    // The play screen, presented from a screen as every opener does.
    auto win = std::make_shared<ui::Window>();
    AppDelegate::instance().setWindow(win);
    win->makeKeyAndVisible();
    auto opener = std::make_shared<ui::ViewController>();
    win->setRootViewController(opener);
    auto play = PlayViewController::create(kChannel, 0);
    opener->presentViewController(play, false);
    host->start();
    for (int i = 0; i < 100; ++i) {
        runFor(0.1);
        auto view = play->playerView();
        if (view && view->state() == OrvPlayerView::StatePlaying && view->playerLayer() &&
            view->playerLayer()->isReadyForDisplay())
            break;
    }
    auto view = play->playerView();
    if (!view || !view->player() || !view->playerLayer()->isReadyForDisplay()) {
        state.SkipWithError("the channel did not play");
        return;
    }
    runFor(OrvPlayerView::kAutoHideDelay + 1); // the controls fade: the picture as it is watched

    const double seconds = double(state.range(0));
    const std::string url =
        "http://127.0.0.1:" + std::to_string(demo.streamPort) + "/live/" + DemoCatalog::streamId(kChannel) + ".m3u8";
    double app = 0, ffplay = 0, ffmpeg = 0;
    uint64_t pictures = 0, frames = 0, drawings = 0;
    for (auto _ : state) {
        Reference sound, decode;
        sound.start({"ffplay", "-nodisp", "-autoexit", "-loglevel", "error", url});
        decode.start({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", url, "-f", "null", "-"});
        auto slot = view->player()->frames();
        uint64_t firstPicture = slot->serial(), firstFrame = host->framesPresented();
        uint64_t firstDrawing = host->viewTreeDrawings();
        double before = processSeconds();
        runFor(seconds);
        app = processSeconds() - before;
        pictures = slot->serial() - firstPicture;
        frames = host->framesPresented() - firstFrame;
        drawings = host->viewTreeDrawings() - firstDrawing;
        ffplay = sound.stop();
        ffmpeg = decode.stop();
    }
    host->stop();
    media::AudioOutput::install(nullptr);
    if (ffplay < 0 || ffmpeg < 0)
        state.SkipWithError("ffplay or ffmpeg could not run (the Debian package \"ffmpeg\")");
    state.counters["app_cpu_per_s"] = app / seconds;
    state.counters["ffplay_cpu_per_s"] = ffplay / seconds;
    state.counters["ffmpeg_cpu_per_s"] = ffmpeg / seconds;
    state.counters["ratio"] = ffplay + ffmpeg > 0 ? app / (ffplay + ffmpeg) : 0;
    state.counters["pictures_per_s"] = double(pictures) / seconds;
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["view_drawings"] = double(drawings);

    opener->dismissViewController(false);
    play.reset();
    runFor(0.5);
    win->setRootViewController(nullptr);
    AppDelegate::instance().setWindow(nullptr);
    win.reset();
    host.reset();
    rt::MainLoop::instance().reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_PlayChannelInWindow)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
