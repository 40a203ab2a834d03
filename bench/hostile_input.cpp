// How long the main loop is held while the program takes the largest input its bounds admit: an application
// server reply of 8 MiB (a programme list, and one nested as deep as a reply may be) reaching the home page, the
// largest picture (4096 pixels wide at 16 million pixels, and the 16-million-pixel square) reaching a banner and
// drawn, and the home page opening on the largest cache file an earlier run can leave. The goal is under a
// second each, so the window answers and a stop signal stops whatever a server sends. "stall_ms" is the longest
// wait of a closure posted to the main loop while the input is taken; "taken_ms" is how long taking it lasted in
// all.
#include "browse/HomeViewController.h"
#include "browse/LiveDataViewController.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/KuvNavigationController.h"
#include "platform/device/Device.h"
#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Json.h"
#include "platform/rt/Limits.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/store/AppFolders.h"
#include "platform/store/CacheFiles.h"
#include "platform/store/KeyedArchive.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PictureBudget.h"
#include "platform/ui/PictureDecoder.h"
#include "platform/ui/Render.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebTextDecoder.h"
#include "platform/web/WebView.h"
#include "support/PageBytes.h"
#include "support/PictureBytes.h"
#include "support/TestAppServer.h"

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>
#include <malloc.h>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr double kGoalMs = 1000;
const std::string kKey = "k3wz7qpa";

double msSince(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
}

// Posts one closure to the main loop at a time, every 2 ms, and keeps the longest wait one had before it ran.
class StallProbe {
public:
    StallProbe()
        : thread_([this] {
              while (!stop_) {
                  auto posted = SteadyClock::now();
                  auto ran = std::make_shared<std::atomic<bool>>(false);
                  rt::postToMain([this, posted, ran] {
                      double waited = msSince(posted);
                      if (waited > worst_)
                          worst_ = waited;
                      *ran = true;
                  });
                  while (!*ran && !stop_)
                      std::this_thread::sleep_for(std::chrono::microseconds(200));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~StallProbe() {
        stop_ = true;
        thread_.join();
    }
    double worstMs() const { return worst_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> worst_{0};
    std::thread thread_;
};

// A fresh app root, the device as on the phone, and the main loop on this thread.
class Ground {
public:
    Ground() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ombra-bench-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        store::AppFolders::setRoot(root_);
        device::Device::setLocaleIdentifier("zh_CN");
        device::Device::setTimeZoneIdentifier("Asia/Shanghai");
        rt::MainLoop::instance().reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    ~Ground() {
        window->setRootViewController(nullptr);
        window.reset();
        rt::GlobalQueue::instance().waitIdle(30);
        rt::MainLoop::instance().reset();
        store::AppFolders::setRoot(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Runs the main loop until done() holds (checked every 10 ms) or 120 s pass; then draws the window once, as
    // the window host would after the change. begin, when given, is the loop's first closure, so what it does
    // is measured too. The longest stall and the time taken, in ms.
    std::pair<double, double> runUntil(const std::function<bool()>& done, std::function<void()> begin = {}) {
        auto start = SteadyClock::now();
        StallProbe probe;
        if (begin)
            rt::postToMain(std::move(begin));
        std::unique_ptr<rt::Timer> check;
        check = rt::Timer::create(0.01, true, [&] {
            if (done() || msSince(start) > 120000) {
                check->invalidate();
                window->layoutIfNeeded();
                benchmark::DoNotOptimize(ui::renderImage(*window, 2));
                // Behind a probe still waiting, so the wait it had is counted.
                rt::postToMain([] { rt::MainLoop::instance().quit(); });
            }
        });
        rt::MainLoop::instance().run();
        return {probe.worstMs(), msSince(start)};
    }

    std::shared_ptr<ui::Window> window;

private:
    std::filesystem::path root_;
};

void report(benchmark::State& state, const std::pair<double, double>& figures, const std::string& what) {
    state.counters["stall_ms"] = figures.first;
    state.counters["taken_ms"] = figures.second;
    state.counters["goal_ms"] = kGoalMs;
    std::printf("%-58s longest stall %7.1f ms against the %4.0f ms goal: %s\n", what.c_str(), figures.first, kGoalMs,
                figures.first < kGoalMs ? "within" : "OVER");
}

// A programme list as the home page's reply carries it, filled to about `plainBytes`.
std::string programmeReply(size_t plainBytes) {
    std::string text = R"({"code":0,"msg":"","data":{"programe_list":{"programe_list":[)";
    for (int i = 0; text.size() < plainBytes; ++i) {
        if (i)
            text += ',';
        text += R"({"channel_id":)" + std::to_string(i % 300) + R"(,"channel_name":"体育频道","pg_id":)" +
                std::to_string(100000 + i) + R"(,"pg_name":"体育新闻 第)" + std::to_string(i) +
                R"(期","pg_playtime":1700003600,"pg_endtime":1700007200,"pg_addtype":1,"pg_subtitle":"精彩节目"})";
    }
    return text + "]}}}";
}

// Nestings as deep as a reply may have them (512 levels with the reply's own two and the list's), side by
// side, filled to about `plainBytes`.
std::string deepestReply(size_t plainBytes) {
    const int depth = rt::kMaxJsonDepthLevels - 3;
    const std::string block = std::string(size_t(depth), '[') + "1" + std::string(size_t(depth), ']');
    std::string text = R"({"code":0,"msg":"","data":{"x":[)";
    for (int i = 0; text.size() < plainBytes; ++i)
        text += (i ? "," : "") + block;
    return text + "]}}";
}

// The largest reply of the shape that stays within the size bound on the wire.
std::string largestOf(const std::function<std::string(size_t)>& make) {
    size_t plain = CoreLimits::kMaxReplyBytes / 4 * 3;
    for (;;) {
        std::string text = make(plain);
        if (TestAppServer::encipherReply(text, kKey).size() <= CoreLimits::kMaxReplyBytes)
            return text;
        plain -= plain / 50;
    }
}

// A screen at the first tab of the four-tab shell takes the reply to its command: deciphered, parsed, kept in its
// cache file, laid out.
void screenTakes(benchmark::State& state, const std::function<std::shared_ptr<ui::ViewController>()>& make,
                 const std::string& command, const std::string& cacheFile, const std::string& plain,
                 const std::string& what) {
    for (auto _ : state) {
        Ground ground;
        TestAppServer server(kKey);
        server.start();
        server.installSettings(60);
        server.setReplyText(command, plain);
        auto screen = make();
        auto tabs = std::make_shared<ui::TabBarController>();
        std::vector<std::shared_ptr<ui::ViewController>> stacks;
        for (size_t i = 0; i < 4; ++i)
            stacks.push_back(KuvNavigationController::create(i == 0 ? screen : std::make_shared<ui::ViewController>()));
        tabs->setViewControllers(stacks);
        ground.window->setRootViewController(tabs);
        tabs->setSelectedIndex(0);
        ground.window->layoutIfNeeded();
        // The screen keeps a reply it took in its cache file; then only its own parse may still be on its way.
        auto kept = [&] { return std::filesystem::exists(store::AppFolders::cachesDir() / cacheFile); };
        auto figures = ground.runUntil(
            [&] { return kept() && net::HttpTask::runningCount() == 0 && !rt::GlobalQueue::instance().busy(); });
        if (!kept())
            state.SkipWithError("the reply was not taken");
        report(state, figures, what + " (" + std::to_string(plain.size() >> 10) + " KB plain)");
        server.stop();
    }
}

void homePageTakes(benchmark::State& state, const std::string& plain, const std::string& what) {
    screenTakes(
        state, [] { return HomeViewController::create(); }, "index", HomeViewController::kCacheFile, plain, what);
}

void BM_HomePageTakesTheLargestProgrammeList(benchmark::State& state) {
    homePageTakes(state, largestOf(programmeReply), "reply: 8 MiB programme list to the home page");
}
BENCHMARK(BM_HomePageTakesTheLargestProgrammeList)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HomePageTakesTheDeepestReply(benchmark::State& state) {
    homePageTakes(state, largestOf(deepestReply), "reply: 8 MiB nested 512 deep to the home page");
}
BENCHMARK(BM_HomePageTakesTheDeepestReply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A paged list's page goes the same road as the home page's reply.
void BM_CategoryPageTakesTheLargestProgrammeList(benchmark::State& state) {
    screenTakes(
        state, [] { return LiveDataViewController::initWithCategoryId(5); }, "pc_index",
        LiveDataViewController::cacheFileName(5), largestOf(programmeReply),
        "reply: 8 MiB programme list to a category page");
}
BENCHMARK(BM_CategoryPageTakesTheLargestProgrammeList)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The home page opens on the cache file an earlier run left, as large as a cache file may be: read and parsed
// as the page loads, while its own request waits for an answer that does not come.
void BM_HomePageStartsFromTheLargestCacheFile(benchmark::State& state) {
    std::string plain;
    std::optional<rt::Json> reply;
    for (size_t size = rt::kMaxCacheFileBytes - (64 << 10);; size -= size / 50) {
        plain = programmeReply(size);
        reply = rt::parseJson(plain);
        if (store::KeyedArchive::archive("dataSource", *reply).size() <= rt::kMaxCacheFileBytes)
            break;
    }
    for (auto _ : state) {
        Ground ground;
        TestAppServer server(kKey);
        server.start();
        server.installSettings(60);
        server.hold("index");
        if (!store::CacheFiles::write(HomeViewController::kCacheFile, *reply))
            state.SkipWithError("the cache file was not written");
        const auto bytes = std::filesystem::file_size(store::AppFolders::cachesDir() / HomeViewController::kCacheFile);
        std::shared_ptr<ui::TabBarController> tabs;
        bool begun = false;
        auto figures = ground.runUntil(
            [&] { return begun && !rt::GlobalQueue::instance().busy(); },
            [&] {
                auto home = HomeViewController::create();
                tabs = std::make_shared<ui::TabBarController>();
                std::vector<std::shared_ptr<ui::ViewController>> stacks;
                for (size_t i = 0; i < 4; ++i)
                    stacks.push_back(KuvNavigationController::create(i == 0 ? std::shared_ptr<ui::ViewController>(home)
                                                                            : std::make_shared<ui::ViewController>()));
                tabs->setViewControllers(stacks);
                ground.window->setRootViewController(tabs);
                tabs->setSelectedIndex(0);
                ground.window->layoutIfNeeded();
                begun = true;
            });
        report(state, figures, "cache: home page opens on a " + std::to_string(bytes >> 20) + " MiB cache file");
        server.stop();
    }
}
BENCHMARK(BM_HomePageStartsFromTheLargestCacheFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A picture of width x height with a photograph's spread of colours (gradients and a fine pattern), as PNG.
std::string photoPng(int width, int height) {
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = static_cast<unsigned char>(((x / 7) ^ (y / 5)) * 37);
            p[3] = 255;
        }
    return ui::Image::fromPixels(rgba.data(), width, height)->pngData();
}

// A banner's picture view takes the picture from a loopback host: downloaded, measured, decoded, drawn.
void bannerTakes(benchmark::State& state, int width, int height) {
    const std::string png = photoPng(width, height);
    for (auto _ : state) {
        Ground ground;
        net::HttpServer host;
        host.setHandler([&](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> out) {
            out->respond(200, {{"Content-Type", "image/png"}}, png);
        });
        host.start();
        ui::ImageCache::shared().clearMemory();
        auto placeholder = ui::Image::solid(ui::Color::gray(), {375, 166});
        auto banner = std::make_shared<ui::ImageView>(ui::Rect{0, 64, 375, 166});
        banner->setContentMode(ui::ContentMode::ScaleAspectFill);
        ground.window->addSubview(banner);
        const std::string url = "http://127.0.0.1:" + std::to_string(host.port()) + "/banner" + std::to_string(width) +
                                "x" + std::to_string(height) + ".png";
        ui::WebImage::setImage(banner, url, placeholder);
        auto figures = ground.runUntil([&] { return banner->image() != placeholder; });
        if (!banner->image() || banner->image()->pixelWidth() != width)
            state.SkipWithError("the picture did not arrive");
        report(state, figures,
               "picture: " + std::to_string(width) + "x" + std::to_string(height) + " PNG (" +
                   std::to_string(png.size() >> 10) + " KB) to a banner");
        host.stop();
        ui::ImageCache::shared().clearMemory();
    }
}

void BM_BannerTakesTheWidestLargestPicture(benchmark::State& state) {
    bannerTakes(state, rt::kMaxPictureSidePixels, int(rt::kMaxPicturePixels / rt::kMaxPictureSidePixels));
}
BENCHMARK(BM_BannerTakesTheWidestLargestPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BannerTakesTheLargestSquarePicture(benchmark::State& state) {
    bannerTakes(state, 4000, 4000);
}
BENCHMARK(BM_BannerTakesTheLargestSquarePicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pictures' peak memory: the most the program holds, above its own use before the pictures came, while it takes
// hostile pictures: a PNG that declares one pixel and inflates to 2 GiB; a page of 64 distinct addresses of
// 4000x3999 pictures; five RGBA pictures of 4000x4000 at once, each shown in a banner of its own (16-bit ones are
// the costliest the bounds take). The goal is at most 512 MiB above the program's own use. The kernel's
// high-water mark is reset before each case, so each has its own peak in one process.
namespace pictures_memory {

constexpr uint64_t kGoalBytes = uint64_t(512) << 20;

uint64_t statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field))) << 10;
    return 0;
}

// Returns freed memory to the system and starts a new high-water mark; the resident bytes then.
uint64_t resetPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS:");
}

void reportPeak(benchmark::State& state, uint64_t before, const std::string& what) {
    const uint64_t peak = statusBytes("VmHWM:");
    const uint64_t above = peak > before ? peak - before : 0;
    state.counters["peak_above_MiB"] = double(above >> 20);
    state.counters["goal_MiB"] = double(kGoalBytes >> 20);
    std::printf("%-58s peak %5llu MiB above its own %4llu MiB against the %llu MiB goal: %s\n", what.c_str(),
                static_cast<unsigned long long>(above >> 20), static_cast<unsigned long long>(before >> 20),
                static_cast<unsigned long long>(kGoalBytes >> 20), above <= kGoalBytes ? "within" : "OVER");
}

// A loopback host answering every path with the same bytes.
class Host {
public:
    explicit Host(std::string body) : body_(std::move(body)) {
        server_.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            if (req.path == "/page")
                out->respond(200, {{"Content-Type", "text/html"}}, page);
            else
                out->respond(200, {{"Content-Type", "image/png"}}, body_);
        });
        server_.start();
    }
    ~Host() { server_.stop(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    std::string page;

private:
    std::string body_;
    net::HttpServer server_;
};

// Banners at every one of `count` addresses of the picture, taken at once.
void bannersTake(benchmark::State& state, const std::string& png, int count, const std::string& what) {
    for (auto _ : state) {
        Ground ground;
        Host host(png);
        ui::ImageCache::shared().clearMemory();
        const uint64_t before = resetPeak();
        auto placeholder = ui::Image::solid(ui::Color::gray(), {375, 166});
        std::vector<std::shared_ptr<ui::ImageView>> banners;
        int ended = 0;
        for (int i = 0; i < count; ++i) {
            banners.push_back(std::make_shared<ui::ImageView>(ui::Rect{0, 64, 375, 166}));
            ground.window->addSubview(banners.back());
            ui::WebImage::setImage(
                banners.back(), host.url("/banner" + std::to_string(i) + ".png"), placeholder,
                [&](std::shared_ptr<ui::Image>, const std::string&, ui::ImageCacheType) { ++ended; });
        }
        ground.runUntil([&] { return ended == count; });
        reportPeak(state, before, what);
        ui::ImageCache::shared().clearMemory();
    }
}

void BM_PeakMemoryOfAPictureThatInflatesTo2GiB(benchmark::State& state) {
    bannersTake(state, picture_bytes::pngOfZeros(1, 1, 8, 0, false, (uint64_t(2) << 30) - (uint64_t(4) << 20)), 1,
                "memory: 1x1 PNG inflating to 2 GiB to a banner");
}
BENCHMARK(BM_PeakMemoryOfAPictureThatInflatesTo2GiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakMemoryOfFiveLargest16BitPicturesAtOnce(benchmark::State& state) {
    bannersTake(state, picture_bytes::pngOfZeros(4000, 4000, 16, 6, false, uint64_t(4000) * (1 + 4000 * 8)), 5,
                "memory: five 4000x4000 16-bit RGBA PNGs at once");
}
BENCHMARK(BM_PeakMemoryOfFiveLargest16BitPicturesAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakMemoryOfFiveLargest8BitPicturesAtOnce(benchmark::State& state) {
    bannersTake(state, picture_bytes::pngOfZeros(4000, 4000, 8, 6, false, uint64_t(4000) * (1 + 4000 * 4)), 5,
                "memory: five 4000x4000 8-bit RGBA PNGs at once");
}
BENCHMARK(BM_PeakMemoryOfFiveLargest8BitPicturesAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakMemoryOfAPageOf64LargePictures(benchmark::State& state) {
    for (auto _ : state) {
        Ground ground;
        Host host(picture_bytes::pngOfZeros(4000, 3999, 8, 0, false, uint64_t(3999) * 4001));
        for (size_t i = 0; i < rt::kMaxPagePictures; ++i)
            host.page += "<img src='/big" + std::to_string(i) + ".png' width=20 height=20>";
        ui::ImageCache::shared().clearMemory();
        const uint64_t before = resetPeak();
        auto view = std::make_shared<web::WebView>(ui::Rect{0, 0, 375, 600});
        ground.window->addSubview(view);
        view->loadRequest(host.url("/page"));
        ground.runUntil([&] {
            const auto& got = view->fetched();
            return !view->isLoading() && got.images.size() + got.failed.size() == rt::kMaxPagePictures &&
                   !ui::WebImageManager::shared().isRunning();
        });
        reportPeak(state, before, "memory: a page of 64 distinct 4000x3999 PNGs");
        view->removeFromSuperview();
        ui::ImageCache::shared().clearMemory();
    }
}
BENCHMARK(BM_PeakMemoryOfAPageOf64LargePictures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pictures that now cost only their decoder's helper: the program's peak above its own use and the helper's
// (the most any helper held), with how the pictures ended, next to their bounds (512 MiB for the program, the
// helper's data limit for it). Pictures that overrun their helper are made so by a test chunk.
uint64_t helperPeakBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) << 10;
    return 0;
}

void helperRow(benchmark::State& state, const std::string& png, int count, bool asAPage, bool testChunks,
               const std::string& what) {
    auto& decoder = ui::PictureDecoder::shared();
    for (auto _ : state) {
        Ground ground;
        Host host(png);
        auto options = ui::PictureDecoder::Options::standard();
        options.testChunks = testChunks;
        decoder.setOptions(options); // fresh helpers, so their peak is this row's
        ui::ImageCache::shared().clearMemory();
        const uint64_t before = resetPeak();
        std::atomic<bool> sampling{true};
        std::atomic<uint64_t> helperPeak{0};
        std::thread sampler([&] {
            while (sampling) {
                for (pid_t pid : decoder.helperIds())
                    helperPeak = std::max<uint64_t>(helperPeak, helperPeakBytes(pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        auto budget = asAPage ? std::make_shared<ui::PictureBudget>(rt::kMaxPagePictureBytes, "the page") : nullptr;
        int ended = 0;
        std::map<std::string, int> ends;
        for (int i = 0; i < count; ++i)
            ui::WebImageManager::shared().downloadImage(
                host.url("/picture" + std::to_string(i) + ".png"),
                [&](std::shared_ptr<ui::Image> image, const std::string& error, ui::ImageCacheType,
                    const std::string&) {
                    ++ended;
                    const char* end = image                                         ? "shown"
                                      : error.find("over its memory") != error.npos ? "over its memory"
                                      : error.find("over its time") != error.npos   ? "over its time"
                                                                                    : "refused";
                    ++ends[end];
                },
                budget);
        ground.runUntil([&] { return ended == count && !ui::WebImageManager::shared().isRunning(); });
        sampling = false;
        sampler.join();
        const uint64_t peak = statusBytes("VmHWM:");
        const uint64_t above = peak > before ? peak - before : 0;
        std::string said;
        for (const auto& [end, n] : ends)
            said += (said.empty() ? "" : ", ") + std::to_string(n) + " " + end;
        state.counters["peak_above_MiB"] = double(above >> 20);
        state.counters["helper_peak_MiB"] = double(helperPeak >> 20);
        std::printf("%-52s program %4llu MiB above its own (bound %llu), helper %4llu MiB (bound %llu): %s\n",
                    what.c_str(), static_cast<unsigned long long>(above >> 20),
                    static_cast<unsigned long long>(kGoalBytes >> 20),
                    static_cast<unsigned long long>(helperPeak.load() >> 20),
                    static_cast<unsigned long long>(rt::kMaxPictureDecoderDataBytes >> 20), said.c_str());
        ui::ImageCache::shared().clearMemory();
    }
    decoder.setOptions(ui::PictureDecoder::Options::standard());
}

void BM_HelperPeakOfACgbiBanner(benchmark::State& state) {
    helperRow(state, picture_bytes::cgbiPolyglotPng(uint64_t(1) << 30), 1, false, false,
              "helper: a CgBI banner inflating to 1 GiB");
}
BENCHMARK(BM_HelperPeakOfACgbiBanner)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelperPeakOfACgbiAddressPerBanner(benchmark::State& state) {
    helperRow(state, picture_bytes::cgbiPolyglotPng(uint64_t(1) << 30), 8, false, false,
              "helper: one CgBI address for each of 8 banners");
}
BENCHMARK(BM_HelperPeakOfACgbiAddressPerBanner)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelperPeakOfAPageOf64PaddedPictures(benchmark::State& state) {
    helperRow(state, picture_bytes::onePixelPngPaddedTo(rt::kMaxPictureFileBytes), 64, true, false,
              "helper: a page of 64 1x1 PNGs padded to 16 MiB");
}
BENCHMARK(BM_HelperPeakOfAPageOf64PaddedPictures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelperPeakOfThe16BitLargestPicture(benchmark::State& state) {
    helperRow(state, picture_bytes::pngOfZeros(4000, 4000, 16, 6, false, uint64_t(4000) * (1 + 4000 * 8)), 1, false,
              false, "helper: a 4000x4000 16-bit RGBA PNG");
}
BENCHMARK(BM_HelperPeakOfThe16BitLargestPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelperPeakOfPicturesThatOverrunTheirHelper(benchmark::State& state) {
    helperRow(state, picture_bytes::onePixelPngWith("omTs", "fill"), 1, false, true,
              "helper: a picture that fills its helper (test chunk)");
}
BENCHMARK(BM_HelperPeakOfPicturesThatOverrunTheirHelper)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelperPeakOfAPictureThatNeverEnds(benchmark::State& state) {
    helperRow(state, picture_bytes::onePixelPngWith("omTs", "sleep"), 1, false, true,
              "helper: a picture that never ends (test chunk)");
}
BENCHMARK(BM_HelperPeakOfAPictureThatNeverEnds)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace pictures_memory

} // namespace

// Web pages a page server may send, each shown in a web view with its pictures and frames: the most memory the
// process held while showing it (VmHWM, reset before each case) above what it held before, against the goal of
// 512 MiB above the program's own use.
namespace hostile_pages {

constexpr double kPageGoalMb = 512;

double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::strtod(line.c_str() + name.size(), nullptr) / 1024;
    return 0;
}

using page_bytes::oneLetterWords;

// kind 0: 4 MiB of one-letter words; 1: the same after a picture without a size that comes late; 2: 512 KiB of
// them (half the boxes a page may make), the late picture and a frame of 4 MiB of them (the other half); 3: 200 rows of
// 50 cells spanning 65534 each (380 KB); 4: an ordinary page of 1 MB.
void BM_WebPagePeakMemory(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string frame = "<html><body><p>" + oneLetterWords(size_t(4) << 20) + "</p></body></html>";
    const std::string picture = photoPng(600, 400);
    const std::string page = kind == 0 ? "<html><body><p>" + oneLetterWords(size_t(4) << 20) + "</p></body></html>"
                             : kind == 1
                                 ? "<html><body><img src='late.png'><p>" + oneLetterWords(size_t(4) << 20) + "</p>"
                             : kind == 2 ? "<html><body><img src='late.png'><iframe src='frame.html'></iframe><p>" +
                                               oneLetterWords(size_t(512) << 10) + "</p>"
                             : kind == 3 ? page_bytes::spanTable()
                                         : page_bytes::paragraphs(size_t(1) << 20);
    const char* what[] = {"4 MiB of one-letter words", "the same, and a picture without a size that comes late",
                          "512 KiB of them, the late picture and a frame of 4 MiB",
                          "a table of 200x50 cells spanning 65534", "an ordinary page of 1 MB"};
    for (auto _ : state) {
        Ground ground;
        net::HttpServer host;
        host.setHandler([&](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            if (req.path == "/late.png") {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                out->respond(200, {{"Content-Type", "image/png"}}, picture);
            } else {
                out->respond(200, {{"Content-Type", "text/html"}}, frame);
            }
        });
        host.start();
        const std::string base = "http://127.0.0.1:" + std::to_string(host.port()) + "/";
        rt::GlobalQueue::instance().waitIdle(30);
        malloc_trim(0); // what earlier cases freed, given back, so it is not counted as this one's own
        const double own = statusMb("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        auto view = std::make_shared<web::WebView>(ground.window->bounds());
        ground.window->addSubview(view);
        const size_t pictures = kind == 1 || kind == 2 ? 1 : 0;
        std::shared_ptr<web::WebPage> shown;
        auto figures = ground.runUntil(
            [&] {
                if (view->page())
                    shown = view->page();
                return !view->isLoading() && !view->isLayingOut() &&
                       view->fetched().images.size() + view->fetched().failed.size() >= pictures;
            },
            [&] { view->loadHTMLString(page, base); });
        const double peak = statusMb("VmHWM") - own;
        const double helper = shown ? double(shown->peakBytes()) / (1 << 20) : 0;
        state.counters["peak_mb"] = peak;
        state.counters["helper_peak_mb"] = helper;
        state.counters["goal_mb"] = kPageGoalMb;
        std::printf("%-58s peak %6.0f MB above the program's own %4.0f MB, its helper's %4.0f MB, against the %3.0f "
                    "MB goal: %s (shown in %.1f s, longest stall %.0f ms)\n",
                    (std::string("web page, ") + what[kind] + ":").c_str(), peak, own, helper, kPageGoalMb,
                    peak < kPageGoalMb && helper < kPageGoalMb ? "within" : "OVER", figures.second / 1000,
                    figures.first);
        std::fflush(stdout);
        view->removeFromSuperview();
        view.reset();
        host.stop();
    }
}
BENCHMARK(BM_WebPagePeakMemory)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pages that once filled the program's memory or held it for minutes, each shown in its page helper: the
// program's peak above its own use and the helper's, how the helper ended ("shown", "refused", "over its
// memory", "over its time"), and the time until the page showed or said it could not be shown, against the
// bounds (512 MiB, 10 s). Kind 4 follows a link from one 4 MiB page to another.
class Ends : public web::WebViewDelegate {
public:
    int finished = 0, failed = 0;
    void webViewDidFinishLoad(web::WebView&) override { ++finished; }
    void didFailLoadWithError(web::WebView&, const std::string&) override { ++failed; }
};

std::string endOf(const std::shared_ptr<web::WebPage>& page, const Ends& ends) {
    switch (page ? page->end() : web::WebPageProcess::End::Running) {
    case web::WebPageProcess::End::OverMemory:
        return "over its memory";
    case web::WebPageProcess::End::OverTime:
        return "over its time";
    case web::WebPageProcess::End::Ended:
        return "ended";
    default:
        return ends.finished > 0 && ends.failed == 0 ? "shown" : "refused";
    }
}

void BM_HostilePageInItsHelper(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string letters =
        "<html><body><a href='/b.html'>next</a><p>" + oneLetterWords(size_t(4) << 20) + "</p></body></html>";
    const std::string page = kind == 0   ? page_bytes::beforeBoxes()
                             : kind == 1 ? page_bytes::cssCellSpans()
                             : kind == 2 ? page_bytes::commaParens(size_t(4) << 20)
                             : kind == 3 ? page_bytes::fontFamilies()
                             : kind == 4 ? letters
                                         : page_bytes::nestedSelector();
    const char* what[] = {"500 ::before boxes",   "CSS cells of colspan 1000000",          "4 MiB of \",(\"",
                          "20,000 font families", "a link from one 4 MiB page to another", "x div div div div"};
    for (auto _ : state) {
        Ground ground;
        net::HttpServer host;
        host.setHandler([&](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> out) {
            out->respond(200, {{"Content-Type", "text/html"}}, kind == 4 ? letters : page);
        });
        host.start();
        const std::string base = "http://127.0.0.1:" + std::to_string(host.port()) + "/";
        rt::GlobalQueue::instance().waitIdle(30);
        malloc_trim(0);
        const double own = statusMb("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        auto view = std::make_shared<web::WebView>(ground.window->bounds());
        auto ends = std::make_shared<Ends>();
        view->setDelegate(ends);
        ground.window->addSubview(view);
        std::vector<std::shared_ptr<web::WebPage>> pages;
        auto keep = [&] {
            if (view->page() && (pages.empty() || pages.back() != view->page()))
                pages.push_back(view->page());
        };
        auto figures = ground.runUntil(
            [&] {
                keep();
                return ends->finished + ends->failed > 0 && !view->isLayingOut();
            },
            [&] { view->loadRequest(base + "a.html"); });
        if (kind == 4 && ends->finished > 0) {
            const auto first = figures;
            figures = ground.runUntil(
                [&] {
                    keep();
                    return ends->finished + ends->failed > 1 && !view->isLayingOut();
                },
                [&] { view->followLink(base + "b.html"); });
            figures.second += first.second;
        }
        const double peak = statusMb("VmHWM") - own;
        double helper = 0;
        for (const auto& p : pages)
            helper = std::max(helper, double(p->peakBytes()) / (1 << 20));
        const std::string end = endOf(pages.empty() ? nullptr : pages.back(), *ends);
        state.counters["peak_mb"] = peak;
        state.counters["helper_peak_mb"] = helper;
        state.counters["goal_mb"] = kPageGoalMb;
        state.counters["taken_s"] = figures.second / 1000;
        std::printf("%-52s program %5.0f MB above its own %4.0f MB, helper %5.0f MB, %-15s in %5.1f s against %3.0f "
                    "MB and 10 s: %s (longest stall %.0f ms)\n",
                    (std::string("page helper, ") + what[kind] + ":").c_str(), peak, own, helper, end.c_str(),
                    figures.second / 1000, kPageGoalMb,
                    peak < kPageGoalMb && helper <= kPageGoalMb + 64 && figures.second < 10000 ? "within" : "OVER",
                    figures.first);
        std::fflush(stdout);
        view->removeFromSuperview();
        view.reset();
        host.stop();
    }
}
BENCHMARK(BM_HostilePageInItsHelper)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An ordinary page of 1 MB, the time until its first screenful is drawn: laid out in this process as the view did
// before (decoded, parsed, laid out and drawn on one thread), and through its page helper as the view does now.
void BM_OrdinaryPageBeforeAndAfterTheHelper(benchmark::State& state) {
    const std::string page = page_bytes::paragraphs(size_t(1) << 20);
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        {
            web::WebDocument::Options options;
            options.width = 375;
            options.height = 667;
            auto document = web::WebDocument::make(web::WebTextDecoder::decode(page, "text/html"), options);
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334);
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, 2, 2);
            if (document)
                document->draw(cr, {0, 0, 375, 667}, web::WebPictures());
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
        const double before = msSince(began);
        Ground ground;
        auto view = std::make_shared<web::WebView>(ground.window->bounds());
        auto ends = std::make_shared<Ends>();
        view->setDelegate(ends);
        ground.window->addSubview(view);
        auto figures = ground.runUntil([&] { return ends->finished + ends->failed > 0; },
                                       [&] { view->loadHTMLString(page, "http://127.0.0.1/"); });
        state.counters["before_s"] = before / 1000;
        state.counters["after_s"] = figures.second / 1000;
        std::printf("an ordinary page of 1 MB, shown: %.2f s in this process before the helper, %.2f s through it, "
                    "against 2 s: %s\n",
                    before / 1000, figures.second / 1000, figures.second < 2000 ? "within" : "OVER");
        std::fflush(stdout);
        view->removeFromSuperview();
    }
}
BENCHMARK(BM_OrdinaryPageBeforeAndAfterTheHelper)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace hostile_pages

BENCHMARK_MAIN();
