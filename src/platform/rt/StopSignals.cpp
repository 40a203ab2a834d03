#include "platform/rt/StopSignals.h"

#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace rt {

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> firstSignal{0};
std::atomic<bool> exiting{false};
// Wakes the watchdog at the first signal. A plain semaphore: nothing to destroy at the exit while the watchdog
// still waits on it.
sem_t stopAsked;

const char* signalName(int sig) {
    return sig == SIGINT ? "SIGINT" : "SIGTERM";
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The second signal: the stop is taking too long for whoever sent it, so the signal gets its own default effect.
[[noreturn]] void endNow(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void waitForSignals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        if (stopRequested.exchange(true))
            endNow(sig);
        // The quit and the watchdog first: the line below waits for the console, which a held thread may hold.
        firstSignal = sig;
        MainLoop::instance().quit();
        sem_post(&stopAsked);
        OMBRA_LOG("{}: stopping", signalName(sig));
    }
}

// The watchdog's line, written as the log writes a line but without the log's lock or any other: the thread that
// holds the stop up may hold those too. A console that takes nothing within a moment gets no line.
void sayStoppedWithoutFinishing(bool loopHeld, int seconds, int sig) {
    if (!logEnabled())
        return;
    char line[128];
    size_t size = 0;
    auto put = [&](std::string_view text) { size += text.copy(line + size, sizeof line - size); };
    char number[12];
    const char* numberEnd = std::to_chars(number, number + sizeof number, seconds).ptr;
    put("watchdog: stopped without finishing: ");
    put(loopHeld ? "the main loop was still busy " : "the stop was still under way ");
    put(std::string_view(number, size_t(numberEnd - number)));
    put(" s after ");
    put(signalName(sig));
    put("\n");
    pollfd console{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&console, 1, 100) == 1 && (console.revents & POLLOUT) != 0)
        (void)!::write(STDERR_FILENO, line, size);
}

// From the first signal on: the main loop has its grace to take the quit, then the rest of the stop has until the
// whole stop's grace. Past either the process ends here, as the clean stop would have ended it (exit status 0).
void watch() {
    while (sem_wait(&stopAsked) != 0)
        if (errno != EINTR)
            return;
    const auto since = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(since + std::chrono::seconds(StopSignals::kLoopGraceSeconds));
    // An exit under way has left the loop for good (and the loop may be gone with the exit's destructors).
    const bool loopHeld = !exiting && MainLoop::instance().quitPending();
    if (!loopHeld)
        std::this_thread::sleep_until(since + std::chrono::seconds(StopSignals::kStopGraceSeconds));
    sayStoppedWithoutFinishing(loopHeld, loopHeld ? StopSignals::kLoopGraceSeconds : StopSignals::kStopGraceSeconds,
                               firstSignal);
    ::_exit(0);
}

} // namespace

void StopSignals::install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    MainLoop::instance();
    sem_init(&stopAsked, 0, 0);
    std::atexit([] { exiting = true; });
    sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignals, set).detach();
    std::thread(watch).detach();
}

bool StopSignals::requested() {
    return stopRequested.load();
}

} // namespace rt
