#include "app/AppLauncher.h"
#include "app/AppSettings.h"
#include "platform/rt/Log.h"
#include "platform/rt/StopSignals.h"
#include "platform/store/FolderLock.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything else, and before any thread starts, so that no moment of the run ignores a stop.
    rt::StopSignals::install();

    std::vector<std::string> args(argv + 1, argv + argc);
    AppSettings settings;
    std::string error;
    switch (AppSettings::fromCommandLine(args, settings, &error)) {
    case AppSettings::Parse::Help:
        std::fputs(AppSettings::usage().c_str(), stdout);
        return 0;
    case AppSettings::Parse::Error:
        std::fprintf(stderr, "ombratv: %s\n", rt::escapeControls(error).c_str());
        return 2;
    case AppSettings::Parse::Run:
        break;
    }
    // Every input is checked before anything starts: a folder that takes no file is said now, not found out
    // later by a device identifier that changes with every run.
    if (!settings.checkFolders(&error)) {
        std::fprintf(stderr, "ombratv: %s\n", rt::escapeControls(error).c_str());
        return 2;
    }
    // One run per data folder: a second one would find its store taken and lose what it should keep. The lock is
    // held until the process ends.
    store::FolderLock::Outcome outcome{};
    auto lock = store::FolderLock::take(settings.dataDir / "ombratv.lock", &outcome, &error);
    if (!lock) {
        if (outcome == store::FolderLock::Outcome::Busy)
            std::fprintf(stderr, "ombratv: another ombratv is using the data folder %s\n",
                         rt::escapeControls(settings.dataDir.string()).c_str());
        else
            std::fprintf(stderr, "ombratv: cannot lock the data folder %s: %s\n",
                         rt::escapeControls(settings.dataDir.string()).c_str(), rt::escapeControls(error).c_str());
        return 2;
    }
    return AppLauncher::run(settings);
}
