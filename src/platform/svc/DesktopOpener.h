#pragma once

#include <functional>
#include <string>

namespace svc {

// The desktop's own way to open an address or a file: its opener program (xdg-open, found on PATH), started
// without a shell with the target as its one argument, in a process group of its own (a stop of this program
// leaves what it opened alone), its output discarded. One console line says how it went.
class DesktopOpener {
public:
    static constexpr const char* kProgram = "xdg-open";
    // The longest the opener is waited for; one still running then (a browser it runs in front) has taken it.
    static constexpr double kLongestWait = 20;

    // done runs on the main queue: true when the opener took the target (exit status 0).
    static void open(const std::string& target, std::function<void(bool taken)> done);

    // A target as the console shows it: control bytes escaped, at most 200 bytes.
    static std::string shown(const std::string& target);
};

} // namespace svc
