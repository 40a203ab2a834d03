/*
 * Runs the main loop either inside a desktop window or headless. runWindowHost creates the host
 * first. Only when that succeeds does it open the desktop's sound output, start the host and run
 * the loop, then stop the host and uninstall the sound output once the loop returns.
 */
#include "platform/window/WindowRun.h"

#include "platform/audio/SdlAudioOutput.h"
#include "platform/media/AudioOutput.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/window/WindowHost.h"

#include <cstdlib>

namespace window {

bool displayAvailable() {
    // A variable counts only when it is set and not empty, so a DISPLAY set to an empty string
    // counts as unset.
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
    // The players are heard through the desktop's speaker while the window is up.
    std::string noSound;
    auto sound = audio::SdlAudioOutput::open(&noSound);
    if (sound)
        media::AudioOutput::install(sound);
    else
        OMBRA_LOG("no sound ({}): playing silently", noSound);
    host->start();
    rt::MainLoop::instance().run();
    host->stop();
    // This runs after the host has stopped, and installs null even when no sound output was
    // opened.
    media::AudioOutput::install(nullptr);
    return true;
}

} // namespace window
