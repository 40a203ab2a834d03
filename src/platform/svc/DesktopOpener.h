#pragma once

#include <functional>
#include <string>

namespace svc {

// The desktop's own way to open an address or a file: its opener program (xdg-open, found on PATH), started
// without a shell with the target as its one argument, in a process group of its own (a stop of this program
// leaves what it opened alone), with no descriptor of this program but its output, which is discarded. One
// console line says how it went. One thread of its own waits for every opener and reaps each when it ends,
// however long that takes; nothing else waits for them.
class DesktopOpener {
public:
    static constexpr const char* kProgram = "xdg-open";
    // The opener took the target when it ends with status 0 within this time, or is still running then (an
    // opener often stays for as long as the browser it started in front); one that ends otherwise within it did
    // not.
    static constexpr double kAnswerAfter = 4;

    // done runs on the main queue, at the latest kAnswerAfter after the call: true when the opener took the target.
    static void open(const std::string& target, std::function<void(bool taken)> done);

    // A target as the console shows it: control bytes escaped, at most 200 bytes.
    static std::string shown(const std::string& target);
};

} // namespace svc
