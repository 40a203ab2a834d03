#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A plain HTTP client for tests of the loopback servers. One object keeps its connection between requests, so
// keep-alive shows in newConnections; the static helpers work below HTTP.
class LoopbackClient {
public:
    struct Reply {
        CURLcode code = CURLE_OK;
        long status = 0;
        std::string body;
        std::string headers; // the header block as received, status line included
        long newConnections = 0;
        // First header of that name (case-insensitive), value trimmed.
        std::optional<std::string> header(const std::string& name) const;
    };

    LoopbackClient();
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    Reply request(const std::string& method, const std::string& url, const std::string& body = {},
                  const std::vector<std::string>& headers = {}, long timeoutMs = 5000);
    Reply get(const std::string& url, const std::vector<std::string>& headers = {}) {
        return request("GET", url, {}, headers);
    }

    // One request on a connection of its own.
    static Reply fetch(const std::string& url, const std::string& method = "GET", const std::string& body = {});

    // Sends bytes on a new IPv4 connection and returns all it reads until the server closes (3 s at most).
    static std::string rawExchange(uint16_t port, const std::string& bytes);
    // Whether a TCP connection to address:port succeeds (IPv4 or IPv6 text).
    static bool canConnect(const std::string& address, uint16_t port);
    // The machine's own addresses other than loopback (link-local IPv6 left out).
    static std::vector<std::string> nonLoopbackAddresses();

private:
    CURL* curl_;
};
