// A web page of 100 KB, 1 MB and 4 MB (text paragraphs), 4 MB of "&", the largest page a reply may bring
// (16 MiB), and a page of 64 pictures fetched over loopback (512x512 each, within a page's picture budget): the
// time from the load to a drawn screenful with everything the page fetched, and the longest the main loop went
// without turning meanwhile, printed one line a case against the one-second goal. The earlier view, which drew
// a page as one label of its text (its measuring path is copied below, only here), is measured on the same pages
// for comparison: all of its work ran on the main loop. Its lines say so; they are not the current view's.
#include "platform/net/HttpServer.h"
#include "platform/rt/Clock.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include "support/PageBytes.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using page_bytes::paragraphs;

std::string ampersands(size_t bytes) {
    return "<html><body>" + std::string(bytes, '&') + "</body></html>";
}

constexpr int kPictures = 64;

std::string pictures() {
    std::string page = "<html><head><title>pictures</title></head><body>";
    for (int i = 0; i < kPictures; ++i)
        page += "<p>Picture " + std::to_string(i) + ":<br><img src='/picture" + std::to_string(i) +
                ".png' width=256 height=256></p>\n";
    return page + "</body></html>";
}

// One paragraph of short words: a single block of millions of boxes.
std::string oneParagraph(size_t bytes) {
    std::string words;
    words.reserve(bytes);
    while (words.size() + 2 <= bytes)
        words += "a ";
    return "<html><body><p>" + words + "</p></body></html>";
}

std::string pageFor(int kind, size_t bytes) {
    return kind == 0 ? paragraphs(bytes) : kind == 1 ? ampersands(bytes) : kind == 3 ? oneParagraph(bytes) : pictures();
}

std::string caseName(int kind, size_t bytes) {
    if (kind == 2)
        return std::to_string(kPictures) + " pictures of 512x512";
    std::string size = bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
    return size + (kind == 0 ? " of paragraphs" : kind == 3 ? " in one paragraph" : " of \"&\"");
}

constexpr double kGoalMs = 1000;

void printLine(const std::string& what, double stallMs, const std::string& more) {
    std::printf("%-46s longest stall %8.1f ms against the %4.0f ms goal: %-6s %s\n", what.c_str(), stallMs, kGoalMs,
                stallMs < kGoalMs ? "within" : "OVER", more.c_str());
    std::fflush(stdout);
}

// The text-only view's way, as it was: entities decoded by looking for ";" to the end, the whole text in one
// label measured with its tail truncation on.
namespace textonly {
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string decodeEntities(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        size_t semi = s.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            out.push_back('&');
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        if (name == "amp") {
            out += "&";
            i = semi;
        } else {
            out.push_back('&');
        }
    }
    return out;
}
bool isBlockTag(const std::string& t) {
    static const char* blocks[] = {"p", "div", "br", "li", "tr", "h1", "h2", "h3", "ul", "ol", "table", "title"};
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return t == b; });
}
std::string extractText(const std::string& html) {
    std::string out;
    bool pendingSpace = false, pendingBreak = false;
    auto emit = [&](const std::string& chunk) {
        for (char c : chunk) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                pendingSpace = true;
                continue;
            }
            if (!out.empty()) {
                if (pendingBreak)
                    out.push_back('\n');
                else if (pendingSpace)
                    out.push_back(' ');
            }
            pendingBreak = pendingSpace = false;
            out.push_back(c);
        }
    };
    const std::string low = lower(html);
    size_t i = 0;
    std::string textRun;
    while (i < html.size()) {
        if (html[i] != '<') {
            textRun.push_back(html[i++]);
            continue;
        }
        emit(decodeEntities(textRun));
        textRun.clear();
        size_t close = html.find('>', i);
        if (close == std::string::npos)
            break;
        std::string tag = html.substr(i + 1, close - i - 1);
        bool closing = !tag.empty() && tag[0] == '/';
        std::string name;
        for (size_t k = closing ? 1 : 0; k < tag.size() && std::isalnum(static_cast<unsigned char>(tag[k])); ++k)
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(tag[k]))));
        i = close + 1;
        if (!closing && name == "title") {
            size_t end = low.find("</" + name, i);
            i = end == std::string::npos ? html.size() : html.find('>', end) + 1;
            continue;
        }
        if (isBlockTag(name))
            pendingBreak = true;
    }
    emit(decodeEntities(textRun));
    return out;
}
} // namespace textonly

class Finish : public web::WebViewDelegate {
public:
    bool done = false;
    void webViewDidFinishLoad(web::WebView&) override {
        done = true;
        rt::MainLoop::instance().quit();
    }
    void didFailLoadWithError(web::WebView&, const std::string&) override {
        done = true;
        rt::MainLoop::instance().quit();
    }
};

void BM_WebPage(benchmark::State& state) {
    rt::MainLoop::instance().reset();
    ui::Screen::reset();
    const int kind = int(state.range(0));
    const size_t bytes = size_t(state.range(1)) << 10;
    // The pictures come from a loopback server, each at its own address, so none is had from a cache.
    net::HttpServer server;
    const std::string png = ui::Image::solid(ui::Color::rgb(0.2, 0.5, 0.8), {512, 512})->pngData();
    server.setHandler([&png](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> out) {
        out->respond(200, {{"Content-Type", "image/png"}}, png);
    });
    if (kind == 2 && !server.start()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::string base =
        kind == 2 ? "http://127.0.0.1:" + std::to_string(server.port()) + "/" : "http://127.0.0.1/";
    ui::WebImageManager::shared().imageCache().clearMemory();
    const std::string page = pageFor(kind, bytes);
    double total = 0, stall = 0, frame = 0;
    size_t shown = 0;
    for (auto _ : state) {
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto web = std::make_shared<web::WebView>(window->bounds());
        window->addSubview(web);
        auto finish = std::make_shared<Finish>();
        web->setDelegate(finish);
        // A heartbeat every 5 ms: the longest gap between two beats is the longest the loop was held.
        double last = now(), longest = 0;
        auto beat = rt::Timer::create(0.005, true, [&] {
            double t = now();
            longest = std::max(longest, t - last);
            last = t;
        });
        double start = now();
        web->loadHTMLString(page, base);
        auto limit = rt::Timer::create(600, false, [] { rt::MainLoop::instance().quit(); });
        rt::MainLoop::instance().run();
        if (kind == 2) {
            // Then every picture, and the page drawn with each as it comes.
            auto check = rt::Timer::create(0.01, true, [&] {
                if (!ui::WebImageManager::shared().isRunning() && !web->isLayingOut())
                    rt::MainLoop::instance().quit();
                else
                    benchmark::DoNotOptimize(ui::renderImage(*window, 2));
            });
            rt::MainLoop::instance().run();
            shown = web->fetched().images.size();
        }
        double drawStart = now();
        auto shot = ui::renderImage(*window, 2);
        double drawn = now();
        longest = std::max({longest, drawn - last, drawn - drawStart});
        total = drawn - start;
        stall = longest;
        frame = drawn - drawStart;
        if (!finish->done)
            state.SkipWithError("the page did not finish");
        beat.reset();
        limit.reset();
        web.reset();
        window.reset();
        rt::MainLoop::instance().reset();
    }
    state.counters["layout_draw_s"] = total;
    state.counters["stall_s"] = stall;
    state.counters["bytes"] = double(page.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
    state.counters["frame_s"] = frame;
    char more[200];
    std::snprintf(more, sizeof more, "(drawn in %.0f ms, a screenful in %.1f ms, process peak RSS so far %.0f MB%s)",
                  total * 1000, frame * 1000, double(usage.ru_maxrss) / 1024,
                  kind == 2 ? (", " + std::to_string(shown) + " of " + std::to_string(kPictures) + " shown").c_str()
                            : "");
    printLine("web view, " + caseName(kind, bytes) + ":", stall * 1000, more);
    server.stop();
}

// The earlier text-only view, for comparison: it held the main loop for all of it. Pages it took minutes over
// are left out (see the arguments below).
void BM_TextOnlyPage(benchmark::State& state) {
    rt::MainLoop::instance().reset();
    ui::Screen::reset();
    const int kind = int(state.range(0));
    const size_t bytes = size_t(state.range(1)) << 10;
    const std::string page = pageFor(kind, bytes);
    double stall = 0;
    for (auto _ : state) {
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        double start = now();
        auto label = std::make_shared<ui::Label>();
        label->setNumberOfLines(0);
        label->setFont(ui::Font::systemFont(16));
        label->setText(textonly::extractText(page));
        double w = window->bounds().width() - 16;
        double h = label->heightForWidth(w);
        label->setFrame({8, 8, w, h});
        window->addSubview(label);
        auto shot = ui::renderImage(*window, 2);
        stall = now() - start;
        window.reset();
        rt::MainLoop::instance().reset();
    }
    state.counters["earlier_view_stall_s"] = stall;
    std::printf("%-46s held the main loop %8.1f ms (the view this one replaced; for comparison only)\n",
                ("earlier text-only view, " + caseName(kind, bytes) + ":").c_str(), stall * 1000);
    std::fflush(stdout);
}

// Pages under 1 MB whose shape, not their size, made the engine slow: lists and other elements by the hundred
// thousand inside elements nested as deep as the page may nest them, and a style sheet of 100,000 rules. Each is
// timed from the load to a drawn screenful, against the goal for any page under 1 MB.
namespace shapes {
constexpr double kShowGoalS = 2;

std::string repeated(const std::string& piece, int times) {
    std::string out = "<html><body>";
    out.reserve(out.size() + piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string base36(int n) {
    std::string out;
    do {
        out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        n /= 36;
    } while (n > 0);
    return out;
}

// 100,000 rules, each for a class of its own, and 500 paragraphs that use some of those classes (the rules of those
// say something; the rest are empty, to stay under 1 MB).
std::string manyRules() {
    std::string out = "<html><head><style>";
    for (int i = 0; i < 100'000; ++i)
        out += ".c" + base36(i) + (i % 37 == 0 ? "{color:#a00}" : "{}");
    out += "</style></head><body>";
    for (int i = 0; i < 500; ++i)
        out += "<p class=c" + base36(i * 37) + ">Paragraph " + std::to_string(i) + " of a page of many rules</p>";
    return out + "</body></html>";
}

std::string page(int kind) {
    switch (kind) {
    case 0:
        return repeated("<ul><li>", 100'000);
    case 1:
        return repeated("<ruby><rt>", 100'000);
    case 2:
        return repeated("<dl><dd>", 50'000);
    case 3:
        return repeated("<a><div>", 50'000);
    default:
        return manyRules();
    }
}

const char* name(int kind) {
    static const char* names[] = {"<ul><li> x 100,000", "<ruby><rt> x 100,000", "<dl><dd> x 50,000",
                                  "<a><div> x 50,000", "100,000 CSS rules"};
    return names[kind];
}
// A phone window with a web view in it, whose page's end quits the loop.
struct Viewer {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<web::WebView> web = std::make_shared<web::WebView>(window->bounds());
    std::shared_ptr<Finish> finish = std::make_shared<Finish>();
    Viewer() {
        window->makeKeyAndVisible();
        window->addSubview(web);
        web->setDelegate(finish);
    }
};
} // namespace shapes

void BM_WebPageShape(benchmark::State& state) {
    rt::MainLoop::instance().reset();
    ui::Screen::reset();
    const int kind = int(state.range(0));
    const std::string page = shapes::page(kind);
    double shown = 0, cpu = 0;
    // The process's processor time as well: on a shared machine the wall clock also counts other programs' turns.
    auto cpuNow = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    bool finished = false;
    for (auto _ : state) {
        {
            shapes::Viewer viewer;
            const double start = now(), cpuStart = cpuNow();
            viewer.web->loadHTMLString(page, "http://127.0.0.1/");
            auto limit = rt::Timer::create(600, false, [] { rt::MainLoop::instance().quit(); });
            rt::MainLoop::instance().run();
            auto shot = ui::renderImage(*viewer.window, 2);
            shown = now() - start;
            cpu = cpuNow() - cpuStart;
            finished = viewer.finish->done;
        } // the view, its window and the timer go before the loop is reset
        rt::MainLoop::instance().reset();
    }
    if (!finished)
        state.SkipWithError("the page did not finish");
    state.counters["shown_s"] = shown;
    state.counters["processor_s"] = cpu;
    state.counters["bytes"] = double(page.size());
    std::printf("web view, %-22s (%4zu KB): shown in %6.2f s (processor %6.2f s) against the %.0f s goal for any "
                "page under 1 MB: %s\n",
                shapes::name(kind), page.size() >> 10, shown, cpu, shapes::kShowGoalS,
                shown < shapes::kShowGoalS ? "within" : "OVER");
    std::fflush(stdout);
}
} // namespace

// A large page replaced by a small one, then its view freed: the longest the main loop is held meanwhile, while
// the large page's document (and its frame's) is freed. kind 0: 4 MiB of one-letter words; kind 1: 512 KiB of them
// with a frame of 4 MiB more, from a loopback server (the two share the boxes a page may make).
namespace replaced {

using page_bytes::oneLetterWords;

// Runs the main loop until done() holds (checked every 10 ms) or 600 s pass; the longest gap between two beats of
// a 5 ms heartbeat, in ms.
double longestGapUntil(const std::function<bool()>& done) {
    double last = now(), longest = 0;
    auto beat = rt::Timer::create(0.005, true, [&] {
        double t = now();
        longest = std::max(longest, t - last);
        last = t;
    });
    const double start = now();
    auto check = rt::Timer::create(0.01, true, [&] {
        if (done() || now() - start > 600)
            rt::MainLoop::instance().quit();
    });
    rt::MainLoop::instance().run();
    return std::max(longest, now() - last) * 1000;
}

void BM_WebPageFreed(benchmark::State& state) {
    rt::MainLoop::instance().reset();
    ui::Screen::reset();
    const int kind = int(state.range(0));
    const std::string frame = "<html><body><p>" + oneLetterWords(size_t(4) << 20) + "</p></body></html>";
    net::HttpServer server;
    server.setHandler([&frame](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> out) {
        out->respond(200, {{"Content-Type", "text/html"}}, frame);
    });
    if (!server.start()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    const std::string page = kind == 0 ? "<html><body><p>" + oneLetterWords(size_t(4) << 20) + "</p></body></html>"
                                       : "<html><body><iframe src='frame.html' width=300 height=300></iframe><p>" +
                                             oneLetterWords(size_t(512) << 10) + "</p></body></html>";
    const std::string what = kind == 0 ? "4 MiB of one-letter words" : "512 KiB of them and a frame of 4 MiB";
    double replacedMs = 0, freedMs = 0;
    for (auto _ : state) {
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto web = std::make_shared<web::WebView>(window->bounds());
        window->addSubview(web);
        web->loadHTMLString(page, base);
        longestGapUntil([&] { return !web->isLoading() && !web->isLayingOut(); });
        benchmark::DoNotOptimize(ui::renderImage(*window, 2));
        // The large page's helper is ended, and gone once the kernel has taken its memory back.
        const pid_t helper = web->page() ? web->page()->pid() : -1;
        web->loadHTMLString("<p>a small page</p>", base);
        replacedMs = longestGapUntil([&] {
            return !web->isLoading() && !web->isLayingOut() && (helper < 0 || ::kill(helper, 0) != 0) &&
                   !rt::GlobalQueue::instance().busy();
        });
        web->loadHTMLString(page, base);
        longestGapUntil([&] { return !web->isLoading() && !web->isLayingOut(); });
        const pid_t shown = web->page() ? web->page()->pid() : -1;
        web->removeFromSuperview();
        rt::postToMain([&web] { web.reset(); });
        freedMs = longestGapUntil(
            [&] { return !web && (shown < 0 || ::kill(shown, 0) != 0) && !rt::GlobalQueue::instance().busy(); });
        window.reset();
        rt::MainLoop::instance().reset();
    }
    state.counters["replaced_stall_ms"] = replacedMs;
    state.counters["freed_stall_ms"] = freedMs;
    printLine("web view, " + what + ", replaced by a small page:", replacedMs, "");
    printLine("web view, " + what + ", its view freed:", freedMs, "");
    server.stop();
}

} // namespace replaced

BENCHMARK(replaced::BM_WebPageFreed)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// kind 0: paragraphs of text; kind 1: nothing but "&"; kind 2: 64 pictures (the size does not apply); kind 3:
// one paragraph of short words.
BENCHMARK(BM_WebPage)
    ->Args({0, 100})
    ->Args({0, 1024})
    ->Args({0, 4096})
    ->Args({1, 4096})
    ->Args({0, 16384})
    ->Args({2, 0})
    ->Args({3, 4096})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// 0: <ul><li>, 1: <ruby><rt>, 2: <dl><dd>, 3: <a><div>, 4: many style rules.
BENCHMARK(BM_WebPageShape)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TextOnlyPage)->Args({0, 100})->Args({0, 1024})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
