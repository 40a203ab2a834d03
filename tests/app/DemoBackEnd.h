#pragma once

#include "OmbratvProcess.h"
#include "support/ConsoleText.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The demo back end, its own program, for a test that walks the command through real screens: started with
// its console in a file, from which its application and stream servers' addresses are read.
class DemoBackEnd {
public:
    // False when the program did not say where it serves within 120 s (its console then tells why): a busy machine
    // can take long to start it.
    bool start(const std::filesystem::path& console, const std::vector<std::pair<std::string, const char*>>& env) {
        process.emplace(OMBRA_DEMO_SERVER_PROGRAM, std::vector<std::string>{"--quiet"}, env, console);
        if (!process->started())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string log = fileBytes(console);
            auto app = log.find("application server: "), stream = log.find("stream server: ");
            if (app != std::string::npos && stream != std::string::npos &&
                log.find('\n', stream) != std::string::npos) {
                appServer = log.substr(app + 20, log.find('\n', app) - app - 20);
                streamServer = log.substr(stream + 15, log.find('\n', stream) - stream - 15);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void stop() {
        if (process)
            process->stop();
    }

    std::optional<OmbratvProcess> process;
    std::string appServer, streamServer;
};
