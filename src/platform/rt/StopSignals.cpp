#include "platform/rt/StopSignals.h"

#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace rt {

namespace {

std::atomic<bool> stopRequested{false};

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
        OMBRA_LOG("{}: stopping", sig == SIGINT ? "SIGINT" : "SIGTERM");
        MainLoop::instance().quit();
    }
}

} // namespace

void StopSignals::install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    MainLoop::instance();
    sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignals, set).detach();
}

bool StopSignals::requested() {
    return stopRequested.load();
}

} // namespace rt
