// Feeds arbitrary bytes as a page to a page helper, the application's way: the helper lays it out and draws it,
// or ends over its memory or its time; it never crashes, and what it answers is whole. A helper that ended is
// replaced by the next input's.
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMessage.h"
#include "platform/web/WebPageProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Kind = web::WebPageMessage::Kind;

std::shared_ptr<web::WebPageProcess> helper;

// A helper that ended by itself for anything but its bounds is a fault of the engine's binding.
void check(const std::shared_ptr<web::WebPageProcess>& process) {
    const auto end = process->end();
    if (end == web::WebPageProcess::End::Ended) {
        std::fprintf(stderr, "the page helper crashed\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!helper || helper->end() != web::WebPageProcess::End::Running)
        helper = web::WebPageProcess::start({});
    if (!helper)
        std::abort();
    const std::string page(reinterpret_cast<const char*>(data), size);
    const double wait = 4 * web::WebPageProcess::stepSeconds();
    auto laid = helper->askAndWait(web::WebPage::openRequest(page, "http://127.0.0.1/page", 375, 667, {}), wait);
    if (!laid) {
        // Only a helper that ended leaves a request unanswered.
        for (int i = 0; i < 100 && helper->end() == web::WebPageProcess::End::Running; ++i)
            ::usleep(10000);
        check(helper);
        if (helper->end() == web::WebPageProcess::End::Running)
            std::abort();
        return 0;
    }
    if (laid->kind() != Kind::Laid && laid->kind() != Kind::NotLaid)
        std::abort();
    if (laid->kind() == Kind::NotLaid)
        return 0;
    // The first screenful drawn, and a tap and the lines asked for.
    web::WebPageMessage draw(Kind::Draw);
    draw.putRect({0, 0, 375, 667});
    draw.putDouble(2);
    auto drawn = helper->askAndWait(std::move(draw), wait);
    web::WebPageMessage tap(Kind::LinkAt);
    tap.putDouble(20);
    tap.putDouble(20);
    auto link = helper->askAndWait(std::move(tap), wait);
    auto lines = helper->askAndWait(web::WebPageMessage(Kind::Lines), wait);
    if ((drawn && drawn->kind() != Kind::Drawn) || (link && link->kind() != Kind::Link) ||
        (lines && lines->kind() != Kind::LinesAre))
        std::abort();
    if (!drawn || !link || !lines) {
        for (int i = 0; i < 100 && helper->end() == web::WebPageProcess::End::Running; ++i)
            ::usleep(10000);
        check(helper);
    }
    return 0;
}
