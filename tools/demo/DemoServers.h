#pragma once

#include "DemoAppServer.h"
#include "DemoCatalog.h"
#include "LiveChannels.h"
#include "support/StreamServer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The whole demo back end in one object: the application server with the sample data and the stream service
// with a live stream per channel, both on loopback.
class DemoServers {
public:
    struct Options {
        std::filesystem::path data; // the sample data file; empty: the one in the resources
        uint16_t appPort = 0;       // 0: a free port
        uint16_t streamPort = 0;    // 0: a free port
        double idleAfter = 30;      // seconds a channel stays on the air unasked
        std::string protocolKey = "k3wz7qpa";
        std::function<void(const std::string&)> logger; // one line per request
    };

    DemoServers() = default;
    ~DemoServers();
    DemoServers(const DemoServers&) = delete;
    DemoServers& operator=(const DemoServers&) = delete;

    bool start(const Options& options, std::string* error = nullptr);
    void stop();

    uint16_t appPort() const { return app_ ? app_->port() : 0; }
    uint16_t streamPort() const { return stream_ ? stream_->port() : 0; }
    DemoCatalog& catalog() { return *catalog_; }
    StreamServer& stream() { return *stream_; }
    LiveChannels& channels() { return *channels_; }

    static std::filesystem::path defaultDataFile();

private:
    std::shared_ptr<DemoCatalog> catalog_;
    std::shared_ptr<LiveChannels> channels_;
    std::unique_ptr<DemoAppServer> app_;
    std::unique_ptr<StreamServer> stream_;
};
