#include "platform/svc/DesktopOpener.h"

#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/StopSignals.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace svc {

namespace {

constexpr size_t kShownBytes = 200;

// Starts the opener on target and waits for it; whether it took the target, and the console line that says so.
bool runOpener(const std::string& target, std::string& said) {
    const std::string shown = DesktopOpener::shown(target);
    // An argument the opener would read as one of its options, or one holding control bytes, is no address.
    const bool control = std::any_of(target.begin(), target.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (target.empty() || target.front() == '-' || control) {
        said = fmt::format("{} was not opened: it is not an address or a file", shown);
        return false;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // This program blocks the stop signals in every thread and waits for them on one; the opener and what it
    // starts get the ordinary ones, in a group of their own so that a Ctrl-C here does not close the browser.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string program = DesktopOpener::kProgram, argument = target;
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        said = rc == ENOENT
                   ? fmt::format("{} was not opened: no {} on PATH", shown, program)
                   : fmt::format("{} was not opened: {} could not start: {}", shown, program, std::strerror(rc));
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(DesktopOpener::kLongestWait);
    int status = 0;
    for (;;) {
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR) {
            said = fmt::format("{} was handed to {}, whose end could not be seen: {}", shown, program,
                               std::strerror(errno));
            return true;
        }
        if (std::chrono::steady_clock::now() >= until || rt::StopSignals::requested()) {
            // It shows the target in front and stays (a browser in a terminal): it has taken it.
            said = fmt::format("opened {} with {} (still running)", shown, program);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        said = fmt::format("opened {} with {}", shown, program);
        return true;
    }
    said = WIFEXITED(status) ? fmt::format("{} did not open {} (exit status {})", program, shown, WEXITSTATUS(status))
                             : fmt::format("{} did not open {} (ended by signal {})", program, shown,
                                           WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return false;
}

} // namespace

void DesktopOpener::open(const std::string& target, std::function<void(bool taken)> done) {
    // The opener may take a while (it starts a browser): it is waited for off the main thread.
    rt::postToGlobal([target, done = std::move(done)] {
        std::string said;
        const bool taken = runOpener(target, said);
        OMBRA_LOG("{}", said);
        rt::postToMain([done, taken] {
            if (done)
                done(taken);
        });
    });
}

std::string DesktopOpener::shown(const std::string& target) {
    size_t keep = target.size();
    if (keep > kShownBytes) {
        keep = kShownBytes;
        // Not in the middle of a character.
        while (keep > 0 && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80)
            --keep;
    }
    std::string out;
    for (size_t i = 0; i < keep; ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\x{:02x}", c);
        else
            out.push_back(char(c));
    }
    if (keep < target.size())
        out += "...";
    return out;
}

} // namespace svc
