#include "platform/web/WebPageProcess.h"

#include "platform/rt/Limits.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace web {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizer build runs the engine about ten times slower (its checks on every access, and less optimised),
// and holds each allocation with its shadow and red zones.
constexpr double kSanitizerSlowdown = 10;
constexpr size_t kSanitizerResidentFactor = 4;

// How often a waiting request looks at its helper.
constexpr int kWatchMilliseconds = 25;

// The processor time (user and system) a process has had, in seconds; negative once it is gone.
double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos)
        return -1;
    // The fields after the program's name, which is in parentheses and may hold anything.
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// The resident memory now and the most so far (VmRSS, VmHWM), in bytes.
std::pair<uint64_t, uint64_t> memoryOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    uint64_t now = 0, most = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            now = std::stoull(line.substr(6)) << 10;
        else if (line.rfind("VmHWM:", 0) == 0)
            most = std::stoull(line.substr(6)) << 10;
    }
    return {now, most};
}

std::string mebibytes(size_t bytes) {
    return rt::byteBoundText(bytes);
}

} // namespace

// One request: what was asked and where its answer goes.
struct WebPageProcess::Request {
    WebPageMessage message;
    std::function<void(Answer)> answered; // on the main loop
    // For a request waited for: the answer, handed over while someone waits, else given to `answered`.
    std::mutex mutex;
    std::condition_variable came;
    bool waited = false;
    bool done = false;
    Answer answer;
};

std::string WebPageProcess::programPath() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto beside = self.parent_path() / "ombratv-page";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
#ifdef OMBRA_PAGE_PROGRAM
    return OMBRA_PAGE_PROGRAM;
#else
    return "ombratv-page";
#endif
}

size_t WebPageProcess::memoryBytes() {
    return rt::kMaxPageHelperBytes;
}

double WebPageProcess::stepSeconds(size_t requestBytes) {
    const double mebibytes = double(std::min(requestBytes, rt::kMaxPageLaidOutBytes)) / double(rt::kMiB);
    return (rt::kMaxPageHelperStepSeconds + rt::kMaxPageHelperStepSecondsPerMiB * mebibytes) *
           (kSanitized ? kSanitizerSlowdown : 1);
}

size_t WebPageProcess::residentBytes() {
    return rt::kMaxPageHelperBytes * (kSanitized ? kSanitizerResidentFactor : 1) + rt::kMaxPageHelperResidentSlackBytes;
}

std::shared_ptr<WebPageProcess> WebPageProcess::start(std::function<void(End, const std::string&)> ended) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        OMBRA_LOG("no page helper: no socket: {}", std::strerror(errno));
        return nullptr;
    }
    // The helper finds its end as descriptor 3; a descriptor dup'd onto itself would keep its close-on-exec.
    if (pair[1] == 3) {
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
        ::close(pair[1]);
        pair[1] = moved;
    }
    const std::string program = programPath();
    std::vector<std::string> args = {program,
                                     "--parent",
                                     std::to_string(::getpid()),
                                     "--memory-bytes",
                                     std::to_string(memoryBytes()),
                                     "--step-seconds",
                                     fmt::format("{}", stepSeconds(rt::kMaxPageLaidOutBytes))};
    if (!rt::logEnabled())
        args.push_back("--quiet");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, pair[1], 3);
    // The helper gets none of this program's connections, pipes or files: only its console and its socket.
    posix_spawn_file_actions_addclosefrom_np(&files, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // This program blocks the stop signals in every thread and waits for them on one; the helper gets the
    // ordinary ones, in a group of its own so that a Ctrl-C here reaches only this program, which ends it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP, SIGXCPU})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        OMBRA_LOG("no page helper: {} could not start: {}", program, std::strerror(rc));
        return nullptr;
    }
    std::shared_ptr<WebPageProcess> process(new WebPageProcess());
    process->pid_ = pid;
    process->socket_ = pair[0];
    process->ended_ = std::move(ended);
    // The thread holds the process until the helper is reaped, so a view that lets go of it never waits.
    std::thread([process] { process->serve(); }).detach();
    return process;
}

WebPageProcess::~WebPageProcess() {
    if (socket_ >= 0)
        ::close(socket_);
}

void WebPageProcess::ask(WebPageMessage request, std::function<void(Answer)> answered) {
    auto r = std::make_shared<Request>();
    r->message = std::move(request);
    r->answered = std::move(answered);
    std::lock_guard lock(mutex_);
    if (end_ != End::Running || leaving_) {
        if (r->answered)
            rt::postToMain([answered = std::move(r->answered)] { answered(std::nullopt); });
        return;
    }
    requests_.push_back(std::move(r));
    wake_.notify_all();
}

WebPageProcess::Answer WebPageProcess::askAndWait(WebPageMessage request, double wait,
                                                  std::function<void(Answer)> late) {
    auto r = std::make_shared<Request>();
    r->message = std::move(request);
    r->answered = std::move(late);
    r->waited = true;
    {
        std::lock_guard lock(mutex_);
        if (end_ != End::Running || leaving_)
            return std::nullopt;
        requests_.push_back(r);
        wake_.notify_all();
    }
    std::unique_lock lock(r->mutex);
    r->came.wait_for(lock, std::chrono::duration<double>(wait), [&] { return r->done; });
    r->waited = false;
    if (!r->done)
        return std::nullopt;
    return std::move(r->answer);
}

bool WebPageProcess::isBusy() const {
    std::lock_guard lock(mutex_);
    return !requests_.empty();
}

void WebPageProcess::leave() {
    std::lock_guard lock(mutex_);
    if (leaving_)
        return;
    leaving_ = true;
    if (end_ == End::Running)
        ::kill(pid_, SIGKILL);
    wake_.notify_all();
}

WebPageProcess::End WebPageProcess::end() const {
    std::lock_guard lock(mutex_);
    return end_;
}

uint64_t WebPageProcess::peakBytes() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

// Waits for the answer to the request at the head, watching the helper; false when the helper ended (or was
// ended) first.
bool WebPageProcess::waitForAnswer(Request& request, double limit) {
    const double started = processorSeconds(pid_);
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        pollfd p{socket_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kWatchMilliseconds);
        if (ready > 0 && (p.revents & POLLIN)) {
            auto answer = WebPageMessage::receive(socket_, rt::kMaxPageMessageBytes);
            if (!answer)
                return false;
            std::unique_lock lock(request.mutex);
            request.done = true;
            if (request.waited) {
                request.answer = std::move(answer);
                request.came.notify_all();
            } else if (request.answered) {
                rt::postToMain(
                    [answered = std::move(request.answered),
                     answer = std::make_shared<Answer>(std::move(answer))]() mutable { answered(std::move(*answer)); });
            }
            return true;
        }
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR)))
            return false;
        {
            std::lock_guard lock(mutex_);
            if (leaving_)
                return false;
        }
        const auto [resident, most] = memoryOf(pid_);
        const double used = processorSeconds(pid_) - started;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        std::lock_guard lock(mutex_);
        peak_ = std::max(peak_, most);
        // A step past its processor time, or stalled past three times as long (the processor time is the
        // measure, so that a busy machine ends no ordinary page).
        if (used > limit || waited > 3 * limit) {
            end_ = End::OverTime;
            how_ = fmt::format("went over its time ({:g} s of processor time for one step)", limit);
            ::kill(pid_, SIGKILL);
            return false;
        }
        if (resident > residentBytes()) {
            end_ = End::OverMemory;
            how_ = fmt::format("went over its memory ({} resident)", mebibytes(resident));
            ::kill(pid_, SIGKILL);
            return false;
        }
    }
}

void WebPageProcess::serve() {
    for (bool going = true; going;) {
        // Frames waiting together are asked together: the helper lays them out side by side, and answers each
        // in turn.
        std::vector<std::shared_ptr<Request>> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return leaving_ || !requests_.empty(); });
            if (leaving_)
                break;
            batch.push_back(requests_.front());
            for (size_t i = 1; i < requests_.size() && batch.front()->message.kind() == WebPageMessage::Kind::Frame &&
                               requests_[i]->message.kind() == WebPageMessage::Kind::Frame;
                 ++i)
                batch.push_back(requests_[i]);
        }
        for (const auto& request : batch)
            going = going && request->message.send(socket_);
        for (size_t i = 0; i < batch.size() && going; ++i) {
            size_t bytes = 0;
            for (size_t j = i; j < batch.size(); ++j)
                bytes += batch[j]->message.size();
            going = waitForAnswer(*batch[i], stepSeconds(bytes));
            if (going) {
                std::lock_guard lock(mutex_);
                requests_.pop_front();
            }
        }
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    finish(status);
}

// The helper is gone: says why, and answers what was still asked with nothing.
void WebPageProcess::finish(int status) {
    std::deque<std::shared_ptr<Request>> unanswered;
    End end;
    std::string how;
    {
        std::lock_guard lock(mutex_);
        unanswered.swap(requests_);
        if (leaving_ && end_ == End::Running)
            end_ = End::Left;
        if (end_ == End::Running) {
            // The helper says so itself when it ends over its memory.
            if (WIFEXITED(status) && WEXITSTATUS(status) == kOverMemoryStatus) {
                end_ = End::OverMemory;
                how_ = fmt::format("went over its memory ({})", mebibytes(memoryBytes()));
            } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
                end_ = End::OverTime;
                how_ = "went over its time (the kernel's limit on its processor time)";
            } else {
                end_ = End::Ended;
                how_ = WIFSIGNALED(status)
                           ? fmt::format("ended (signal {}: {})", WTERMSIG(status), ::strsignal(WTERMSIG(status)))
                           : fmt::format("ended (status {})", WEXITSTATUS(status));
            }
        }
        end = end_;
        how = how_;
    }
    for (auto& r : unanswered) {
        std::unique_lock lock(r->mutex);
        r->done = true;
        r->came.notify_all();
        if (!r->waited && r->answered)
            rt::postToMain([answered = std::move(r->answered)] { answered(std::nullopt); });
    }
    if (end != End::Left && ended_)
        rt::postToMain([ended = ended_, end, how] { ended(end, how); });
}

} // namespace web
