#pragma once

namespace rt {

// SIGINT and SIGTERM stop a program that runs the main loop: they are blocked in the thread that installs them
// (and so in every thread started after it) and taken by a thread of their own. The first asks the main loop to
// quit, which it does even when the request comes before the loop runs; a further one, while the program is
// still stopping, ends the process at once as that signal would. Should the stop not come to its end, because a
// task holds the main loop or the rest of the stop hangs, a watchdog ends the process with exit status 0 and one
// console line that says so: what the program stored is on disk already (the store's own journal keeps every
// committed write, files are replaced whole), so nothing the held thread would still do is waited for.
class StopSignals {
public:
    // How long the main loop has to take the quit after the first signal, and how long the whole stop may take.
    static constexpr int kLoopGraceSeconds = 2;
    static constexpr int kStopGraceSeconds = 5;

    // Call first thing in main, before any other thread starts; the caller becomes the main loop's thread.
    // Later calls do nothing.
    static void install();
    // Whether a stop signal has come since install().
    static bool requested();
};

} // namespace rt
