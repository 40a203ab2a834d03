// A web page of 100 KB, 1 MB and 4 MB (text paragraphs), 4 MB of "&", and the largest page a reply may bring
// (16 MiB): the time from the load to a drawn
// screenful ("layout_draw_s") and the longest the main loop went without turning meanwhile ("stall_s"), against
// the one-second goal ("goal_s"). "text_only_stall_s" is the same load through the view that drew a page as one
// label of its text (its measuring path is copied below, only here): all of it ran on the main loop.
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string paragraphs(size_t bytes) {
    std::string page = "<html><head><title>bench</title></head><body>";
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p>Paragraph " + std::to_string(i) + ": 看直播 the quick brown fox jumps over the lazy dog, " +
                "<b>bold</b> and <a href='/x'>a link</a> &amp; more.</p>\n";
    return page + "</body></html>";
}

std::string ampersands(size_t bytes) {
    return "<html><body>" + std::string(bytes, '&') + "</body></html>";
}

std::string pageFor(int kind, size_t bytes) {
    return kind == 0 ? paragraphs(bytes) : ampersands(bytes);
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

class Finish : public ui::WebViewDelegate {
public:
    bool done = false;
    void webViewDidFinishLoad(ui::WebView&) override {
        done = true;
        rt::MainLoop::instance().quit();
    }
    void didFailLoadWithError(ui::WebView&, const std::string&) override {
        done = true;
        rt::MainLoop::instance().quit();
    }
};

void BM_WebPage(benchmark::State& state) {
    rt::MainLoop::instance().reset();
    ui::Screen::reset();
    const int kind = int(state.range(0));
    const size_t bytes = size_t(state.range(1)) << 10;
    const std::string page = pageFor(kind, bytes);
    double total = 0, stall = 0;
    for (auto _ : state) {
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto web = std::make_shared<ui::WebView>(window->bounds());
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
        web->loadHTMLString(page, "http://127.0.0.1/");
        auto limit = rt::Timer::create(600, false, [] { rt::MainLoop::instance().quit(); });
        rt::MainLoop::instance().run();
        double drawStart = now();
        auto shot = ui::renderImage(*window, 2);
        double drawn = now();
        longest = std::max({longest, drawn - last, drawn - drawStart});
        total = drawn - start;
        stall = longest;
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
    state.counters["goal_s"] = 1.0;
    state.counters["bytes"] = double(page.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
}

// The text-only view held the main loop for all of it; pages it took minutes over are left out (see the
// arguments below), their figure is the review's.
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
    state.counters["text_only_stall_s"] = stall;
    state.counters["goal_s"] = 1.0;
}

} // namespace

// kind 0: paragraphs of text; kind 1: nothing but "&".
BENCHMARK(BM_WebPage)
    ->Args({0, 100})
    ->Args({0, 1024})
    ->Args({0, 4096})
    ->Args({1, 4096})
    ->Args({0, 16384})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_TextOnlyPage)->Args({0, 100})->Args({0, 1024})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
