#include "platform/svc/DesktopOpener.h"

#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace svc {

namespace {

constexpr size_t kShownBytes = 200;

using Clock = std::chrono::steady_clock;

// One opener started and not yet reaped.
struct Opener {
    pid_t pid = -1;
    int pidfd = -1; // readable once it has ended; -1 where the kernel has none (then it is looked at often)
    std::string shown;
    Clock::time_point answerBy;
    std::function<void(bool)> done; // empty once answered
};

void answer(Opener& opener, bool taken, const std::string& said) {
    OMBRA_LOG("{}", said);
    rt::postToMain([done = std::move(opener.done), taken] {
        if (done)
            done(taken);
    });
    opener.done = nullptr;
}

// What the ended opener's status says; it has not answered yet.
void answerByStatus(Opener& opener, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return answer(opener, true, fmt::format("opened {} with {}", opener.shown, DesktopOpener::kProgram));
    answer(opener, false,
           WIFEXITED(status) ? fmt::format("{} did not open {} (exit status {})", DesktopOpener::kProgram, opener.shown,
                                           WEXITSTATUS(status))
                             : fmt::format("{} did not open {} (ended by signal {})", DesktopOpener::kProgram,
                                           opener.shown, WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

// The one thread that waits for the openers: it answers each when it ends or when its time to answer comes, and
// reaps it whenever it ends. It is never joined, so a stop of this program does not wait for an opener.
class Reaper {
public:
    static Reaper& shared() {
        static Reaper* reaper = new Reaper; // outlives the run's end: its thread may still be waiting then
        return *reaper;
    }

    void watch(Opener opener) {
        {
            std::lock_guard lock(mutex_);
            added_.push_back(std::move(opener));
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }

private:
    Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::vector<Opener> openers;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                for (auto& o : added_)
                    openers.push_back(std::move(o));
                added_.clear();
            }
            std::vector<pollfd> fds = {{wake_, POLLIN, 0}};
            int timeout = -1;
            const auto now = Clock::now();
            for (const auto& o : openers) {
                if (o.pidfd >= 0)
                    fds.push_back({o.pidfd, POLLIN, 0});
                else
                    timeout = 50;
                if (o.done) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(o.answerBy - now).count();
                    const int ms = int(std::clamp<int64_t>(left, 0, 60'000));
                    timeout = timeout < 0 ? ms : std::min(timeout, ms);
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
            const auto then = Clock::now();
            std::erase_if(openers, [then](Opener& o) {
                int status = 0;
                const pid_t ended = ::waitpid(o.pid, &status, WNOHANG);
                if (ended == o.pid || (ended < 0 && errno != EINTR)) {
                    if (o.done && ended == o.pid)
                        answerByStatus(o, status);
                    else if (o.done)
                        answer(o, true,
                               fmt::format("{} was handed to {}, whose end could not be seen: {}", o.shown,
                                           DesktopOpener::kProgram, std::strerror(errno)));
                    if (o.pidfd >= 0)
                        ::close(o.pidfd);
                    return true;
                }
                if (o.done && then >= o.answerBy)
                    answer(o, true, fmt::format("opened {} with {} (still running)", o.shown, DesktopOpener::kProgram));
                return false;
            });
        }
    }

    std::mutex mutex_;
    std::vector<Opener> added_;
    const int wake_;
};

// Starts the opener on target; false, with the console line that says why, when it could not be started.
bool startOpener(const std::string& target, pid_t& pid, std::string& said) {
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
    // The opener and the browser it starts get none of this program's connections, pipes or files.
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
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
    const int rc = ::posix_spawnp(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        said = rc == ENOENT
                   ? fmt::format("{} was not opened: no {} on PATH", shown, program)
                   : fmt::format("{} was not opened: {} could not start: {}", shown, program, std::strerror(rc));
        return false;
    }
    return true;
}

} // namespace

void DesktopOpener::open(const std::string& target, std::function<void(bool taken)> done) {
    pid_t pid = -1;
    std::string said;
    if (!startOpener(target, pid, said)) {
        OMBRA_LOG("{}", said);
        rt::postToMain([done = std::move(done)] {
            if (done)
                done(false);
        });
        return;
    }
    Opener opener;
    opener.pid = pid;
    // Called directly: this C library declares its wrapper without C linkage.
    opener.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    opener.shown = shown(target);
    opener.answerBy =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kAnswerAfter));
    // Answered through the reaper only: an empty one would read as answered already.
    opener.done = done ? std::move(done) : [](bool) {};
    Reaper::shared().watch(std::move(opener));
}

std::string DesktopOpener::shown(const std::string& target) {
    size_t keep = target.size();
    if (keep > kShownBytes) {
        // Not in the middle of a character.
        auto length = int32_t(kShownBytes);
        U8_TRUNCATE_IF_INCOMPLETE(reinterpret_cast<const uint8_t*>(target.data()), 0, length);
        keep = size_t(length);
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
