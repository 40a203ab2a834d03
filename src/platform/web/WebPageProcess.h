#pragma once

#include "platform/web/WebPageMessage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>

namespace web {

// A page helper: a process of this program's own (the page program) that parses, styles, lays out and draws one
// page and its frames, so that whatever a page costs, it costs only its helper. The kernel holds the helper to
// its memory (RLIMIT_DATA); this side ends it when one step (a layout, a draw) takes more than its processor
// time, or when it holds more resident memory than it may. Requests are answered in the order they were asked,
// one at a time (frames asked together, together), by a thread of this side that waits for each answer and
// watches the helper meanwhile.
class WebPageProcess : public std::enable_shared_from_this<WebPageProcess> {
public:
    // How a helper ended: the application let it go (Left), or it went over its memory or its time, or it ended
    // by itself (crashed, killed from outside).
    enum class End { Running, Left, OverMemory, OverTime, Ended };
    using Answer = std::optional<WebPageMessage>;
    // The status a helper ends with when it finds itself over its memory.
    static constexpr int kOverMemoryStatus = 3;

    // Starts a helper; nothing, with one console line, when the page program cannot be started. `ended` is
    // called on the main loop when the helper ends, unless the application let it go.
    static std::shared_ptr<WebPageProcess> start(std::function<void(End, const std::string& how)> ended);
    ~WebPageProcess();
    WebPageProcess(const WebPageProcess&) = delete;
    WebPageProcess& operator=(const WebPageProcess&) = delete;

    // The page program: beside the running program, else where the build put it.
    static std::string programPath();
    // What a helper may hold, and the processor time one step may take for a request of this many bytes (a
    // page's text, mostly). A sanitizer build's helper runs the same page many times slower, so it has the time
    // its build needs.
    static size_t memoryBytes();
    static double stepSeconds(size_t requestBytes = 0);
    // What a watched helper may hold resident before this side ends it: a backstop behind the kernel's limit.
    static size_t residentBytes();

    pid_t pid() const { return pid_; }
    // Asks from the main thread; the answer comes on the main loop, nothing when the helper ended first.
    void ask(WebPageMessage request, std::function<void(Answer)> answered);
    // Asks and waits here at most `wait` seconds. An answer that comes later goes to `late` on the main loop.
    Answer askAndWait(WebPageMessage request, double wait, std::function<void(Answer)> late = {});
    // True while anything asked is not yet answered.
    bool isBusy() const;
    // Ends the helper at once (SIGKILL) and lets it go: no end is reported. The process is reaped off the main
    // thread.
    void leave();
    End end() const;
    // The most memory the helper held, as last seen (VmHWM).
    uint64_t peakBytes() const;

private:
    struct Request;
    WebPageProcess() = default;
    void serve();
    bool waitForAnswer(Request& request, double limit);
    void finish(int status);

    pid_t pid_ = -1;
    int socket_ = -1;
    std::function<void(End, const std::string&)> ended_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Request>> requests_;
    bool leaving_ = false;
    End end_ = End::Running;
    std::string how_;
    uint64_t peak_ = 0;
};

} // namespace web
