#include "app/AppLauncher.h"
#include "app/AppSettings.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    AppSettings settings;
    std::string error;
    switch (AppSettings::fromCommandLine(args, settings, &error)) {
    case AppSettings::Parse::Help:
        std::fputs(AppSettings::usage().c_str(), stdout);
        return 0;
    case AppSettings::Parse::Error:
        std::fprintf(stderr, "ombratv: %s\n", error.c_str());
        return 2;
    case AppSettings::Parse::Run:
        break;
    }
    // Every input is checked before anything starts: a folder that takes no file is said now, not found out
    // later by a device identifier that changes with every run.
    if (!settings.checkFolders(&error)) {
        std::fprintf(stderr, "ombratv: %s\n", error.c_str());
        return 2;
    }
    return AppLauncher::run(settings);
}
