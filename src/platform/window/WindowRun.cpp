#include "platform/window/WindowRun.h"

#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/window/WindowHost.h"

#include <cstdlib>

namespace window {

bool displayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool runWindowHost(const WindowHostOptions& options, std::string* error) {
    std::string why;
    auto host = WindowHost::create(options, &why);
    if (!host) {
        OMBRA_LOG("no window ({}): running headless", why);
        if (error)
            *error = why;
        rt::MainLoop::instance().run();
        return false;
    }
    host->start();
    rt::MainLoop::instance().run();
    host->stop();
    return true;
}

} // namespace window
