// The demo back end as a program: the application server with the sample data and the stream service, on
// loopback, until interrupted.

#include "demo/DemoServers.h"
#include "platform/device/DateFormatter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// The only state the signal handler touches; main polls it.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

void usage() {
    std::cout << "usage: demo_server [options]\n"
                 "  --app-port N      application server port (default: a free one)\n"
                 "  --stream-port N   stream service port (default: a free one)\n"
                 "  --data FILE       sample data (default: the demo data in the resources)\n"
                 "  --idle SECONDS    a channel goes off the air after this long unasked (default 30)\n"
                 "  --quiet           no request log\n"
                 "Prints the two addresses, then one line per request.\n";
}

// Accepts only a whole decimal number from 0 to 65535. "8080" passes, while "", "80x", "-1" and
// "70000" fail.
bool port(const char* text, uint16_t* out) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < 0 || n > 65535)
        return false;
    *out = uint16_t(n);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    DemoServers::Options options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument as the option's value; after the last argument it gives null,
        // and the option is then reported as bad.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Values are read and parsed inside the conditions below, so an option whose value is
        // missing or does not parse falls through to the bad-option branch.
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--app-port" && (v = value()) && port(v, &options.appPort)) {
        } else if (a == "--stream-port" && (v = value()) && port(v, &options.streamPort)) {
        } else if (a == "--data" && (v = value())) {
            options.data = v;
        } else if (a == "--idle" && (v = value()) && std::atof(v) > 0) {
            // atof gives 0 for text that is not a number, so such a value has already been turned
            // away by the test above.
            options.idleAfter = std::atof(v);
        } else {
            std::cerr << "demo_server: bad option " << a << "\n";
            usage();
            return 2;
        }
    }
    // Static so that the capture-free logger can use it. It keeps log lines from different threads
    // and the address lines from interleaving.
    static std::mutex out;
    if (!quiet)
        options.logger = [](const std::string& line) {
            std::lock_guard lock(out);
            std::cout << device::DateFormatter::format("HH:mm:ss", double(time(nullptr))) << " " << line << std::endl;
        };
    DemoServers servers;
    std::string error;
    if (!servers.start(options, &error)) {
        std::cerr << "demo_server: " << error << "\n";
        return 1;
    }
    {
        std::lock_guard lock(out);
        std::cout << "application server: 127.0.0.1:" << servers.appPort() << "\n"
                  << "stream server: 127.0.0.1:" << servers.streamPort() << std::endl;
    }
    // The handlers are set only after the servers have started; until then a signal has its
    // default effect.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The handler only sets the flag, so main checks it every 100 ms and does the stopping itself.
    while (!stopRequested)
        ::usleep(100 * 1000);
    servers.stop();
    return 0;
}
