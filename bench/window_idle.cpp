// The window host with a still screen: over a few seconds of its own loop it should draw no frame after the
// first and use next to no processor (the goal is under 2% of one core). "cpu_percent" and "frames" report it.
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/window/WindowHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_IdleWindow(benchmark::State& state) {
    // No display needed: the offscreen driver stands in for the desktop.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    rt::MainLoop::instance().reset();
    window::WindowHostOptions options;
    options.visible = false;
    auto host = window::WindowHost::create(options);
    if (!host) {
        state.SkipWithError("no window could be opened");
        return;
    }
    auto win = std::make_shared<ui::Window>();
    win->setBackgroundColor(ui::Color::white());
    auto label = std::make_shared<ui::Label>(ui::Rect{16, 40, 343, 30});
    label->setText("频道列表");
    win->addSubview(label);
    win->makeKeyAndVisible();
    const double seconds = double(state.range(0));
    double cpu = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        host->start(); // draws the first frame
        uint64_t first = host->framesPresented();
        double before = processSeconds();
        auto stop = rt::Timer::create(seconds, false, [] { rt::MainLoop::instance().quit(); });
        rt::MainLoop::instance().run();
        cpu = processSeconds() - before;
        frames = host->framesPresented() - first;
        host->stop();
    }
    state.counters["cpu_percent"] = 100 * cpu / seconds;
    state.counters["frames"] = double(frames);
    win.reset();
    host.reset();
    rt::MainLoop::instance().reset();
}
BENCHMARK(BM_IdleWindow)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
