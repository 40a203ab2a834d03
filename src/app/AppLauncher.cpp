#include "app/AppLauncher.h"

#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "app/AppDelegate.h"
#include "app/ScriptedInput.h"
#include "core/db/DBHelper.h"
#include "core/net/OrvServerSettings.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/media/AudioOutput.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/StopSignals.h"
#include "platform/rt/Timer.h"
#include "platform/store/AppFolders.h"
#include "platform/store/UserDefaults.h"
#include "platform/svc/Application.h"
#include "platform/svc/DesktopOpener.h"
#include "platform/svc/LocationService.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopDisplay.h"
#include "platform/window/WindowHost.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

// The longest the stop waits for work already under way off the main thread (it usually takes milliseconds); the
// whole stop stays within a second.
constexpr double kSettleSeconds = 0.5;

// The desktop window, when the run is to have one (a display is announced, or --window); where none opens the
// run goes on headless and says why.
std::unique_ptr<window::WindowHost> openWindow(const AppSettings& settings) {
    bool announced = window::DesktopDisplay::announced();
    if (settings.headless || !(settings.window || announced))
        return nullptr;
    window::WindowHostOptions options;
    options.size = {settings.screenWidth, settings.screenHeight};
    options.scale = settings.screenScale.value_or(window::WindowHostOptions::kFitDisplay);
    std::string why;
    auto host = window::WindowHost::create(options, &why);
    if (host)
        OMBRA_LOG("window of {}x{} points at scale {}", settings.screenWidth, settings.screenHeight, host->scale());
    else if (announced)
        OMBRA_LOG("no display answered at {}: running headless ({})", window::DesktopDisplay::description(), why);
    else
        OMBRA_LOG("no window ({}): running headless", why);
    return host;
}

// The players' sound through the desktop's sound server, for as long as the window is up.
std::shared_ptr<audio::SdlAudioOutput> openSound() {
    std::string why;
    auto sound = audio::SdlAudioOutput::open(&why);
    if (!sound) {
        OMBRA_LOG("no sound device ({}): playing silently", why);
        return nullptr;
    }
    media::AudioOutput::install(sound);
    OMBRA_LOG("sound through SDL's {} audio driver", audio::SdlAudioOutput::driver());
    return sound;
}

// How the run opens an address: in a window, web addresses and the settings file go to the desktop's opener;
// without one nothing can be looked at, and the console says what was not opened.
void installOpener(const std::filesystem::path& settingsFile, bool window) {
    svc::Application::shared().setURLOpener(
        [settingsFile, window](const std::string& url, std::function<void(bool opened)> done) {
            const bool settingsPage = url == svc::Application::kOpenSettingsURLString;
            const std::string target = settingsPage ? settingsFile.string() : url;
            auto notOpened = [&done](const std::string& why) {
                OMBRA_LOG("{}", why);
                rt::postToMain([done] { done(false); });
            };
            if (!window)
                return notOpened(
                    fmt::format("{} was not opened: the run has no window", svc::DesktopOpener::shown(target)));
            std::string why;
            if (settingsPage && !AppSettings::ensureSettingsFile(settingsFile, &why))
                return notOpened(fmt::format("{} was not opened: {}", svc::DesktopOpener::shown(target), why));
            svc::DesktopOpener::open(target, std::move(done));
        });
}

// For the command's own tests only, never a user's setting: once the file that the environment variable names
// appears, hold() holds what a page or a task that never ends would hold, so a test can show that a stop signal
// still ends the run.
std::unique_ptr<rt::Timer> holdForTests(const char* variable, const char* what, std::function<void()> hold) {
    const char* file = std::getenv(variable);
    if (!file || !*file)
        return nullptr;
    // Shared: the loop runs a copy of the closure at each turn.
    auto held = std::make_shared<bool>(false);
    return rt::Timer::create(0.05, true, [path = std::filesystem::path(file), what, hold, held] {
        std::error_code ec;
        if (*held || !std::filesystem::exists(path, ec))
            return;
        *held = true;
        OMBRA_LOG("{} is held, as the test asked", what);
        hold();
    });
}

[[noreturn]] void holdForever() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

bool AppLauncher::apply(const AppSettings& settings, std::string* error) {
    if (!settings.checkFolders(error))
        return false;
    TVPlayerSDKSettings stream = TVPlayerSDKSettings::current();
    stream.streamHost = settings.streamHost;
    stream.streamPort = settings.streamPort;
    std::string why;
    if (!TVPlayerSDKSettings::install(stream, &why)) {
        if (error)
            *error = "the stream server is refused: " + why;
        return false;
    }
    OrvServerSettings app = OrvServerSettings::current();
    app.host = settings.appServerHost;
    app.port = settings.appServerPort;
    app.protocolKey = settings.protocolKey;
    OrvServerSettings::install(app);

    if (settings.latitude && settings.longitude)
        svc::LocationService::setFix(svc::Coordinate{*settings.latitude, *settings.longitude});
    store::AppFolders::setRoot(settings.dataDir);
    if (!settings.cacheDir.empty())
        store::AppFolders::setCachesRoot(settings.cacheDir);
    // Folders an older version made readable to everyone become the user's own.
    store::AppFolders::narrowExisting();
    // Whatever was read under another folder is read again from this one.
    store::UserDefaults::standard().reload();
    DBHelper::sharedDBManage().close();
    AppDelegate::instance().setServiceKeys(settings.keys);
    return true;
}

bool AppLauncher::launch(const AppSettings& settings, std::string* error, const svc::LaunchOptions& options) {
    if (!apply(settings, error))
        return false;
    if (!svc::Application::shared().launch(AppDelegate::shared(), options)) {
        if (error)
            *error = "the application did not finish launching";
        return false;
    }
    return true;
}

std::shared_ptr<ScriptedInput> AppLauncher::scriptedInput(const AppSettings& settings) {
    // A tap lifts 0.05 s after it went down; a pan moves in ten even steps over 0.3 s, then lifts.
    constexpr double kTapSeconds = 0.05, kPanSeconds = 0.3;
    constexpr int kPanSteps = 10;
    std::vector<ScriptedInput::Step> steps;
    for (const auto& t : settings.touches) {
        const bool tap = t.kind == AppSettings::ScriptedTouch::Kind::Tap;
        // The finger's dispatcher, made on the key window when the finger goes down.
        auto finger = std::make_shared<std::shared_ptr<ui::TouchDispatcher>>();
        ScriptedInput::Step step{t.at,
                                 tap ? fmt::format("the tap at {},{}", t.x, t.y)
                                     : fmt::format("the pan from {},{} to {},{}", t.x, t.y, t.toX, t.toY),
                                 {}};
        step.parts.emplace_back(0, [finger, t] {
            if (auto window = ui::Window::keyWindow()) {
                *finger = ui::TouchDispatcher::create(window);
                (*finger)->touchDown(ui::Point{t.x, t.y});
            }
        });
        if (!tap)
            for (int i = 1; i <= kPanSteps; ++i) {
                const double f = double(i) / kPanSteps;
                step.parts.emplace_back(kPanSeconds * f, [finger, t, f] {
                    if (*finger)
                        (*finger)->touchMove(ui::Point{t.x + (t.toX - t.x) * f, t.y + (t.toY - t.y) * f});
                });
            }
        step.parts.emplace_back(tap ? kTapSeconds : kPanSeconds, [finger] {
            if (*finger)
                (*finger)->touchUp();
            finger->reset();
        });
        steps.push_back(std::move(step));
    }
    // After the touches of its time, so a picture taken as a tap lands shows what the tap did.
    if (settings.screenshot)
        steps.push_back(
            {settings.screenshotAfter, "the screenshot", {{0, [file = *settings.screenshot] {
                                                               if (screenshot(file))
                                                                   OMBRA_LOG("screenshot written to {}", file.string());
                                                               else
                                                                   OMBRA_LOG("screenshot could not be written to {}",
                                                                             file.string());
                                                           }}}});
    return ScriptedInput::create(std::move(steps));
}

bool AppLauncher::screenshot(const std::filesystem::path& file) {
    auto window = ui::Window::keyWindow();
    return window && ui::render(*window, file.string());
}

int AppLauncher::run(const AppSettings& settings) {
    // A stop that came while the settings were read ends the run before anything is made.
    if (rt::StopSignals::requested()) {
        OMBRA_LOG("stopped before the start");
        return 0;
    }
    // The screen the application's windows are made for, also when no window shows it; a window sets its own
    // scale over this one.
    ui::Screen::configure({settings.screenWidth, settings.screenHeight},
                          settings.screenScale.value_or(ui::Screen::kDefaultScale));
    // A window that opens picks the scale that fits its display. The sound output is in place before anything
    // can start playing.
    auto host = openWindow(settings);
    auto sound = host ? openSound() : nullptr;
    installOpener(settings.settingsFile, host != nullptr);
    std::string error;
    if (!launch(settings, &error)) {
        std::fprintf(stderr, "ombratv: %s\n", rt::escapeControls(error).c_str());
        if (sound)
            media::AudioOutput::install(nullptr);
        return 1;
    }
    if (host)
        host->start();
    OMBRA_LOG("started; data folder {}", settings.dataDir.string());

    auto input = scriptedInput(settings);
    input->start();
    auto holdLoop = holdForTests("OMBRA_TEST_HOLD_MAIN_LOOP", "the main loop", holdForever);
    auto holdWorker =
        holdForTests("OMBRA_TEST_HOLD_WORKER", "a worker of the global queue", [] { rt::postToGlobal(holdForever); });
    rt::MainLoop::instance().run();
    holdLoop.reset();
    holdWorker.reset();
    host.reset();
    input.reset();
    // The screens go while the services they hold on to are still there, not among the exit-time destructors.
    svc::Application::shared().reset();
    AppDelegate::instance().resetForLaunch();
    if (sound)
        media::AudioOutput::install(nullptr);
    sound.reset();
    // Work handed to the global queue ends while everything it uses is still there: left to the exit, it would
    // run among the exit-time destructors. Then what the run keeps is on disk before the process goes.
    const bool settled = rt::GlobalQueue::instance().waitIdle(kSettleSeconds);
    DBHelper::sharedDBManage().close();
    rt::MainLoop::instance().reset();
    if (settled) {
        OMBRA_LOG("stopped");
        return 0;
    }
    // A decode or a parse of something large from outside can run for a while yet: the exit would wait for it in
    // the queue's threads, or free what it uses under it. What the run keeps is on disk (the store is closed, the
    // defaults and the keychain are written at every change), so the process ends here, as it is.
    OMBRA_LOG("stopped, leaving the work still under way off the main thread");
    std::fflush(nullptr);
    ::_exit(0);
}
