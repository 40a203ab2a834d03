#pragma once

#include "TVPlayerSDK/Alg.h"
#include "TVPlayerSDK/TVPlayerSDKLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The streaming library's settings: where the stream service is, the scramble table it expects, and how the
// local playlist server runs. Built-in values are only defaults; tests and the demo point them at loopback.
struct TVPlayerSDKSettings {
    std::string streamHost = "live.ombratv.example";
    uint16_t streamPort = 10009;
    // Every byte lies in 0x40..0x45 or 0x50..0x6F, so keys of digits come out as letters and a few marks, never a
    // control character, '&', '=', '%' or '#'.
    Alg::Table table = {0x6B, 0x52, 0x67, 0x44, 0x5D, 0x61, 0x58, 0x6E};
    uint16_t localPort = 12345; // 0: the system picks (tests)
    std::string documentRoot;   // empty: the "Web" folder of the application's resources
    double fetchTimeout = 5.0;  // seconds for the playlist fetch from the stream service
    size_t maxPlaylistBytes = TVPlayerSDKLimits::kMaxPlaylistBytes;
    // Seconds a connection to the local server may sit idle between requests, and may take to send one request.
    double idleTimeout = 30.0;
    double requestTimeout = 10.0;

    static TVPlayerSDKSettings current();
    // Refuses a host that is not a bare host name or address, a zero stream port, or a table that breaks the key
    // rule; the settings then stay as they were.
    static bool install(const TVPlayerSDKSettings& settings, std::string* error = nullptr);
    static void reset();

    // "host:port" of the stream service.
    std::string streamAuthority() const;
    std::string webRoot() const;
};
