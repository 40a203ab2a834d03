/*
 * Starts the demo back end in order. It loads the catalog, builds a channel list with one entry
 * per catalog stream, starts the stream server on it, then starts the application server, and only
 * then gives the catalog both servers' real addresses.
 */
#include "DemoServers.h"

#include <fmt/core.h>

DemoServers::~DemoServers() {
    stop();
}

std::filesystem::path DemoServers::defaultDataFile() {
    return std::filesystem::path(OMBRA_RESOURCE_DIR) / DemoCatalog::kDefaultFile;
}

bool DemoServers::start(const Options& options, std::string* error) {
    // A second start first takes down any running servers. stop leaves catalog_ in place, so
    // catalog() stays usable after stop.
    stop();
    catalog_ = DemoCatalog::load(options.data.empty() ? defaultDataFile() : options.data, error);
    if (!catalog_)
        return false;
    std::vector<LiveChannels::Channel> list;
    for (const auto& s : catalog_->streams())
        list.push_back({s.id, {s.name, unsigned(std::stoul(s.colour, nullptr, 16)), s.tone}});
    channels_ = std::make_shared<LiveChannels>(std::move(list), options.idleAfter);

    stream_ = std::make_unique<StreamServer>();
    stream_->setSource(channels_);
    if (options.logger)
        stream_->setLogger([logger = options.logger](const std::string& line) { logger("stream " + line); });
    if (stream_->start(options.streamPort) == 0) {
        if (error)
            *error = fmt::format("the stream server cannot listen on port {}", options.streamPort);
        stop();
        return false;
    }
    app_ = std::make_unique<DemoAppServer>(catalog_, options.protocolKey);
    if (options.logger)
        app_->setLogger([logger = options.logger](const std::string& line) { logger("app " + line); });
    std::string why;
    if (!app_->start(options.appPort, &why)) {
        if (error)
            *error = fmt::format("the application server cannot listen on port {}: {}", options.appPort, why);
        stop();
        return false;
    }
    // This is set last because the bases carry the ports actually bound, which differ from the
    // options when those are 0.
    catalog_->setBases(app_->base(), "http://" + stream_->authority());
    return true;
}

void DemoServers::stop() {
    if (app_)
        app_->stop();
    if (stream_)
        stream_->stop();
    app_.reset();
    stream_.reset();
    channels_.reset();
}
