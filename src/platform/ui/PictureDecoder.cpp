/*
 * Decodes pictures in separate helper processes and turns their answers into images. decode()
 * takes a helper from a pool, either an idle one or a new one when fewer than the allowed number
 * are alive. exchange() then sends a PictureMessage header and the file bytes over a Unix socket
 * and reads back a header, a reason text and, for a decoded picture, a sealed memory descriptor
 * holding the pixels. Helpers that answered go back to the idle list; the rest are killed and
 * reaped, and their exit status explains the end.
 */
#include "platform/ui/PictureDecoder.h"

#include "platform/ui/Image.h"
#include "platform/ui/PictureMessage.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ui {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket to be ready until the deadline; false when it is not by then.
bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so interrupted or sliced waits still end at
        // the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        // Slices of at most a second keep the timeout within an int; EINTR and empty slices loop
        // and recompute what is left.
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Late means the deadline passed; Broken means the socket failed or was closed.
enum class Io { Done, Late, Broken };

Io sendAll(int fd, const char* at, size_t length, Clock::time_point deadline) {
    while (length > 0) {
        // MSG_NOSIGNAL makes a write to a helper that has gone return an error instead of raising
        // SIGPIPE.
        const ssize_t put = ::send(fd, at, length, MSG_NOSIGNAL);
        if (put > 0) {
            at += put;
            length -= size_t(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!ready(fd, POLLOUT, deadline))
                return Clock::now() >= deadline ? Io::Late : Io::Broken;
        } else {
            return Io::Broken;
        }
    }
    return Io::Done;
}

// Receives exactly length bytes; the first piece's passed descriptor, if any, goes to *passed.
Io receiveAll(int fd, char* at, size_t length, Clock::time_point deadline, int* passed) {
    while (length > 0) {
        iovec part{at, length};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec, so helpers spawned later do
        // not inherit them.
        const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (got > 0) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                    continue;
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int received;
                    std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                    // Only the first descriptor is kept; every other one is closed at once so none
                    // leaks.
                    if (passed && *passed < 0)
                        *passed = received;
                    else
                        ::close(received);
                }
            }
            at += got;
            length -= size_t(got);
        } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!ready(fd, POLLIN, deadline))
                return Clock::now() >= deadline ? Io::Late : Io::Broken;
        } else {
            // A zero-byte read means the helper closed its end.
            return Io::Broken;
        }
    }
    return Io::Done;
}

} // namespace

PictureDecoder::Options PictureDecoder::Options::standard() {
    return {rt::kMaxPictureDecoders, rt::kMaxPictureDecoderDataBytes, rt::kMaxPictureDecoderAddressBytes,
            double(rt::kMaxPictureDecodeSeconds), false};
}

std::string PictureDecoder::Decoded::endText() const {
    switch (end) {
    case End::Shown:
        return "shown";
    case End::Refused:
        return "refused: " + why;
    case End::OverMemory:
        return "over its memory";
    case End::OverTime:
        return "over its time";
    case End::Ended:
    case End::Failed:
        break;
    }
    return why;
}

PictureDecoder& PictureDecoder::shared() {
    // Never destroyed: decodes may still run on worker threads while the program ends, and its helpers end
    // when their sockets close with it.
    static PictureDecoder* decoder = new PictureDecoder();
    return *decoder;
}

PictureDecoder::PictureDecoder() : PictureDecoder(Options::standard()) {}

PictureDecoder::Options PictureDecoder::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

PictureDecoder::PictureDecoder(Options options) : options_(options) {}

PictureDecoder::~PictureDecoder() {
    std::vector<Helper> idle;
    {
        std::lock_guard lock(mutex_);
        // Idle helpers are moved out under the lock and retired after it, because retire() takes
        // the same mutex.
        idle.swap(idle_);
    }
    for (auto& helper : idle)
        retire(helper);
}

std::string PictureDecoder::helperPath() {
    std::error_code ec;
    // Looks first beside the running executable, then at the path fixed when the program was
    // built; the result is empty when neither is executable.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / kHelperName;
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
#ifdef OMBRA_PICTURE_DECODER
    if (::access(OMBRA_PICTURE_DECODER, X_OK) == 0)
        return OMBRA_PICTURE_DECODER;
#endif
    return {};
}

void PictureDecoder::setOptions(Options options) {
    std::vector<Helper> idle;
    {
        std::lock_guard lock(mutex_);
        options_ = options;
        // Idle helpers were started with the old limits on their command line, so they are
        // retired.
        idle.swap(idle_);
    }
    for (auto& helper : idle)
        retire(helper);
}

int PictureDecoder::helpersStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::vector<pid_t> PictureDecoder::helperIds() const {
    std::lock_guard lock(mutex_);
    return pids_;
}

std::optional<PictureDecoder::Helper> PictureDecoder::spawn(std::string& why) {
    const Options options = this->options();
    const std::string path = helperPath();
    if (path.empty()) {
        why = std::string("the picture decoder (") + kHelperName + ") is not installed";
        return std::nullopt;
    }
    int pair[2];
    // Both ends are close-on-exec; only the descriptor duplicated onto kHelperSocket in the child
    // survives the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::string("the picture decoder cannot be reached: ") + std::strerror(errno);
        return std::nullopt;
    }
    int child = pair[1];
    if (child == PictureMessage::kHelperSocket) {
        // A descriptor duplicated onto itself would keep its close-on-exec.
        child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, PictureMessage::kHelperSocket + 1);
        ::close(pair[1]);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // In the child, stdin reads /dev/null, the socket lands on kHelperSocket and every descriptor
    // above it is closed.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, child, PictureMessage::kHelperSocket);
    posix_spawn_file_actions_addclosefrom_np(&files, PictureMessage::kHelperSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // This program blocks its stop signals in every thread; the helper gets the ordinary ones, and its
    // processor-time signal ends it.
    sigset_t none, defaults;
    // An empty mask unblocks every signal in the child, and the listed signals are reset to their
    // default actions.
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP, SIGXCPU})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The processor limit is twice the wall time, rounded up, and at least one second: 2.5 seconds
    // gives 5 and 0.2 gives 1.
    std::vector<std::string> args = {path,
                                     "--data-bytes",
                                     std::to_string(options.dataBytes),
                                     "--address-bytes",
                                     std::to_string(options.addressBytes),
                                     "--processor-seconds",
                                     std::to_string(std::max(1, int(2 * options.seconds + 0.999)))};
    if (options.testChunks)
        args.push_back("--test-chunks");
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(child);
    if (rc != 0) {
        ::close(pair[0]);
        why = std::string("the picture decoder could not start: ") + std::strerror(rc);
        return std::nullopt;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    // The parent end is non-blocking so every send and receive can be bounded by ready() and a
    // deadline; take() has already counted this helper in alive_.
    std::lock_guard lock(mutex_);
    ++started_;
    pids_.push_back(pid);
    return Helper{pid, pair[0], 0};
}

std::optional<PictureDecoder::Helper> PictureDecoder::take(std::string& why) {
    {
        std::unique_lock lock(mutex_);
        // Waits until an idle helper exists or another may be started; at least one is always
        // allowed, even when options_.helpers is zero or less.
        freed_.wait(lock, [&] { return !idle_.empty() || alive_ < std::max(1, options_.helpers); });
        if (!idle_.empty()) {
            // The most recently returned helper is reused first.
            Helper helper = idle_.back();
            idle_.pop_back();
            return helper;
        }
        // The slot is reserved under the lock and the process is started outside it, so other
        // callers are not held up by the spawn.
        ++alive_;
    }
    auto helper = spawn(why);
    // A failed start frees the reserved slot and wakes one waiter.
    if (!helper) {
        {
            std::lock_guard lock(mutex_);
            --alive_;
        }
        freed_.notify_one();
    }
    return helper;
}

void PictureDecoder::giveBack(Helper helper) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(helper);
    }
    freed_.notify_one();
}

int PictureDecoder::retire(Helper helper) {
    ::kill(helper.pid, SIGKILL);
    ::close(helper.fd);
    // The kill comes before waitpid, so the pid still names this helper even if it had already
    // exited; waitpid is retried on EINTR, and its status is returned for decode() to read.
    int status = 0;
    while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        --alive_;
        std::erase(pids_, helper.pid);
    }
    freed_.notify_one();
    return status;
}

PictureDecoder::Decoded PictureDecoder::decode(std::string_view bytes, int width, int height, double scale) {
    Decoded out;
    // A helper that ended while it waited idle is found so when the picture cannot be sent to it: the picture
    // goes to a fresh one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string why;
        auto helper = take(why);
        if (!helper) {
            out.end = End::Failed;
            out.why = why;
            return out;
        }
        // keep means the helper answered and can serve again; unsent means not even the request
        // header reached it.
        bool keep = false, unsent = false;
        out = exchange(*helper, bytes, width, height, scale, keep, unsent);
        ++helper->decodes;
        const bool reused = helper->decodes > 1;
        if (keep) {
            giveBack(*helper);
            return out;
        }
        // Killed when it overran; otherwise it has ended or is ending of itself.
        const int status = retire(*helper);
        // Only a reused helper that could not take the request gets a second try, on another
        // helper; a fresh one failing that way is reported.
        if (unsent && reused)
            continue;
        // A helper that ended without a usable answer is explained by how it ended: SIGXCPU is its
        // processor limit and exit status 3 its memory limit. Outcomes already set, such as
        // OverTime from a missed deadline, are kept.
        if (out.end == End::Ended) {
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
                out.end = End::OverTime;
            else if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
                out.end = End::OverMemory;
            else if (WIFSIGNALED(status))
                out.why = "its decoder ended on signal " + std::to_string(WTERMSIG(status));
            else
                out.why = "its decoder ended with status " + std::to_string(WEXITSTATUS(status));
        }
        return out;
    }
    return out;
}

PictureDecoder::Decoded PictureDecoder::exchange(Helper& helper, std::string_view bytes, int width, int height,
                                                 double scale, bool& keep, bool& unsent) {
    Decoded out;
    out.end = End::Ended;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options().seconds));
    // Leaves out.end as Ended unless time ran out, so decode() can still read the exit status.
    auto failed = [&](Io io) {
        // A helper that ends once its time is up (the kernel's processor-time limit, or a busy machine's late
        // wake-up) overran it all the same.
        if (io == Io::Late || Clock::now() >= deadline)
            out.end = End::OverTime;
        return out;
    };
    PictureMessage request;
    request.kind = PictureMessage::Decode;
    request.length = uint32_t(bytes.size());
    // Only a failed header counts as unsent; once any picture bytes may have gone out, the helper
    // is not retried.
    if (Io io = sendAll(helper.fd, reinterpret_cast<const char*>(&request), sizeof request, deadline); io != Io::Done) {
        unsent = true;
        return failed(io);
    }
    if (Io io = sendAll(helper.fd, bytes.data(), bytes.size(), deadline); io != Io::Done)
        return failed(io);
    PictureMessage reply;
    int pixels = -1;
    // The pixel descriptor arrives with the reply header and goes into pixels.
    Io io = receiveAll(helper.fd, reinterpret_cast<char*>(&reply), sizeof reply, deadline, &pixels);
    std::string why(std::min(reply.length, PictureMessage::kMaxWhyBytes), '\0');
    if (io == Io::Done)
        io = receiveAll(helper.fd, why.data(), why.size(), deadline, nullptr);
    // Closes the received pixel descriptor on every return below, including after it is mapped.
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{pixels};
    if (io != Io::Done)
        return failed(io);
    // A reason length over the limit leaves out.end as Ended and keep false, so the helper is
    // retired.
    if (reply.length > PictureMessage::kMaxWhyBytes)
        return out; // not a reply this program's helper makes
    switch (reply.kind) {
    case PictureMessage::Refused:
        // A refusal is an ordinary answer, and the helper stays in the pool.
        keep = true;
        out.end = End::Refused;
        out.why = why;
        return out;
    case PictureMessage::OverMemory:
        out.end = End::OverMemory;
        return out;
    case PictureMessage::Read:
        break;
    default:
        return out;
    }
    // The pixels must be the measured picture's, in memory that can no longer shrink under this process.
    const size_t pixelBytes = size_t(width) * size_t(height) * 4;
    struct stat about {};
    const int seals = pixels >= 0 ? ::fcntl(pixels, F_GET_SEALS) : -1;
    // A size mismatch, a missing descriptor, too small a file or a missing shrink seal all leave
    // out.end as Ended with this reason, and the helper is retired.
    if (reply.width != width || reply.height != height || pixels < 0 || ::fstat(pixels, &about) != 0 ||
        size_t(about.st_size) < pixelBytes || seals < 0 || !(seals & F_SEAL_SHRINK)) {
        out.why = "its decoder gave pixels other than the picture's";
        return out;
    }
    // The helper answered properly, so it is kept even if mapping or building the image fails
    // below.
    keep = true;
    // Only the pixel bytes are mapped, read-only, and the mapping is removed as soon as fromPixels
    // returns.
    void* mapped = ::mmap(nullptr, pixelBytes, PROT_READ, MAP_SHARED, pixels, 0);
    if (mapped != MAP_FAILED) {
        out.image = Image::fromPixels(static_cast<const unsigned char*>(mapped), width, height, scale);
        ::munmap(mapped, pixelBytes);
    }
    if (!out.image) {
        out.end = End::Failed;
        out.why = "the picture's pixels cannot be had";
        return out;
    }
    out.end = End::Shown;
    return out;
}

} // namespace ui
