#pragma once

#include "app/AppSettings.h"
#include "platform/svc/ApplicationDelegate.h"

#include <filesystem>
#include <memory>
#include <string>

class ScriptedInput;

// Starts the application with its settings: the entry function's work, also usable in-process (the tour and
// tests launch the application this way and drive its loop themselves). Main thread only.
class AppLauncher {
public:
    // Puts the settings in force: the data folder, the two servers, the protocol key and the service keys.
    // False, with the reason in *error, when a setting is refused (nothing is started then).
    static bool apply(const AppSettings& settings, std::string* error = nullptr);
    // apply, then the launch of the application delegate (the launch screen is in the key window); the caller
    // runs the main loop.
    static bool launch(const AppSettings& settings, std::string* error = nullptr,
                       const svc::LaunchOptions& options = {});
    // launch, then the main loop until quit (the entry function installs rt::StopSignals, so SIGINT and SIGTERM
    // quit it, also during the start); the settings' touches and screenshot run as scriptedInput says. The
    // process's exit status.
    static int run(const AppSettings& settings);
    // The settings' touches and screenshot (the key window written to settings.screenshot) as steps of scripted
    // input, each at its time or later, once the screen is at rest; not started.
    static std::shared_ptr<ScriptedInput> scriptedInput(const AppSettings& settings);
    // The key window as a PNG; false when there is none or it cannot be written.
    static bool screenshot(const std::filesystem::path& file);
};
