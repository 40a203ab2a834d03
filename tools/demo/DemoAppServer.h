#pragma once

#include "DemoCatalog.h"
#include "platform/net/HttpServer.h"

#include <functional>
#include <memory>
#include <string>

// The demo application server on loopback: POST "/app" with an enciphered envelope is answered from the sample
// data through the same cipher; GET serves the data's pictures ("/img/..."), the share link ("/share/...") and
// its web pages ("/page/..."). One log line per request, naming the command but never a parameter's value.
class DemoAppServer {
public:
    DemoAppServer(std::shared_ptr<DemoCatalog> catalog, std::string protocolKey = "k3wz7qpa");
    ~DemoAppServer();
    DemoAppServer(const DemoAppServer&) = delete;
    DemoAppServer& operator=(const DemoAppServer&) = delete;

    // Set before start().
    void setLogger(std::function<void(const std::string&)> logger) { logger_ = std::move(logger); }
    bool start(uint16_t port = 0, std::string* error = nullptr);
    void stop();
    uint16_t port() const { return server_.port(); }
    std::string base() const; // "http://127.0.0.1:PORT"

    DemoCatalog& catalog() { return *catalog_; }

private:
    void handle(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder);
    void log(const std::string& line) const;

    std::shared_ptr<DemoCatalog> catalog_;
    const std::string key_;
    std::function<void(const std::string&)> logger_;
    net::HttpServer server_;
};
