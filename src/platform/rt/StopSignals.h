#pragma once

namespace rt {

// SIGINT and SIGTERM stop a program that runs the main loop: they are blocked in the thread that installs them
// (and so in every thread started after it) and taken by a thread of their own. The first asks the main loop to
// quit, which it does even when the request comes before the loop runs; a further one, while the program is
// still stopping, ends the process at once as that signal would.
class StopSignals {
public:
    // Call first thing in main, before any other thread starts; the caller becomes the main loop's thread.
    // Later calls do nothing.
    static void install();
    // Whether a stop signal has come since install().
    static bool requested();
};

} // namespace rt
