/*
 * Runs a list of tour steps against the application's screen, checks each one, renders each screen
 * to a numbered picture and writes an HTML index of them. For every step, run asks checkStep for a
 * problem and renders the key window whatever the outcome. It then prints a progress line and
 * keeps a Result, and writeIndex turns the Results into the page. A problem is a string, and the
 * empty string means the step passed.
 */
#include "Tour.h"

#include "TourScreen.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

#include <fmt/core.h>

#include <fstream>

namespace {

// Escapes the four characters that matter in element text and in the double-quoted attributes the
// index uses.
std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

Tour::Tour(TourScreen& screen, std::filesystem::path out, bool sampleData, std::ostream& progress)
    : screen_(screen), out_(std::move(out)), sampleData_(sampleData), progress_(progress) {}

// Returns the first problem found, in this order: reaching the screen (prefixed "not reached: "),
// the step's own check, then the two failure notices. Only with sample data does it go on to the
// key texts and checkData. An empty result means the step passed.
std::string Tour::checkStep(const TourStep& step) {
    if (step.reach)
        if (std::string why = step.reach(screen_); !why.empty())
            return "not reached: " + why;
    if (step.check)
        if (std::string why = step.check(screen_); !why.empty())
            return why;
    // The server answered every request of the tour, so no screen may say it could not reach it.
    for (const char* notice : {kFailureNotice, kNoConnectionNotice})
        if (screen_.shows(notice))
            return std::string("shows \"") + notice + "\"";
    if (!sampleData_)
        return {};
    for (const auto& text : step.keyTexts)
        if (!screen_.shows(text))
            return "does not show \"" + text + "\"";
    if (step.checkData)
        return step.checkData(screen_);
    return {};
}

int Tour::run(const std::vector<TourStep>& steps) {
    std::error_code ec;
    // A failure to create the folder is not reported here; it shows up later as pictures and an
    // index that cannot be written.
    std::filesystem::create_directories(out_, ec);
    std::vector<Result> results;
    int failed = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const TourStep& step = steps[i];
        Result r;
        r.caption = step.caption;
        // Step 3 named "home" gets "03-home.png", the same number the index shows.
        r.file = fmt::format("{:02}-{}.png", i + 1, step.name);
        r.problem = checkStep(step);
        auto window = screen_.window();
        // The picture is taken even when the step failed, so the index shows the failing screen. A
        // render failure becomes the problem only when there was none before, so a step is counted
        // once.
        if ((!window || !ui::render(*window, (out_ / r.file).string())) && r.problem.empty())
            r.problem = "the picture could not be written";
        failed += !r.problem.empty();
        progress_ << fmt::format("[{}/{}] {}: {}", i + 1, steps.size(), step.name,
                                 r.problem.empty() ? "ok" : "FAILED (" + r.problem + ")")
                  << std::endl;
        results.push_back(std::move(r));
    }
    if (!writeIndex(results)) {
        progress_ << "the index could not be written in " << out_.string() << std::endl;
        // An index that cannot be written counts as one more failure, so a run whose steps all
        // passed still returns 1.
        ++failed;
    }
    return failed;
}

bool Tour::writeIndex(const std::vector<Result>& results) const {
    std::ofstream html(out_ / "index.html", std::ios::trunc);
    html << "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>OmbraTV tour</title>\n"
            "<style>body{font-family:sans-serif;margin:24px}figure{display:inline-block;vertical-align:top;"
            "margin:0 16px 24px 0;width:300px}img{width:300px;border:1px solid #ccc}figcaption{margin-top:6px}"
            ".failed{color:#c0392b}</style></head><body>\n<h1>OmbraTV tour</h1>\n";
    for (size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        html << fmt::format("<figure><img src=\"{}\" alt=\"{}\"><figcaption>{}. {}", r.file, escapeHtml(r.caption),
                            i + 1, escapeHtml(r.caption));
        if (!r.problem.empty())
            html << "<br><span class=\"failed\">" << escapeHtml(r.problem) << "</span>";
        html << "</figcaption></figure>\n";
    }
    html << "</body></html>\n";
    // False when the file could not be opened or any write to it failed.
    return bool(html);
}
