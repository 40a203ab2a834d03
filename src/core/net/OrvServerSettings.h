#pragma once

#include <cstdint>
#include <string>

// Where the application server is and how to talk to it. The host and the protocol key are settings rather
// than constants of the build, so a deployment (or a test) can point them elsewhere; neither is ever written
// to the console.
struct OrvServerSettings {
    std::string host = "app.ombratv.example";
    uint16_t port = 8090;
    std::string path = "/app";
    std::string protocolKey = "k3wz7qpa";
    double timeout = 20; // seconds per request

    // "http://host:port/app"
    std::string endpoint() const;
    // The application's default share link, "/share/download" on the same host and port.
    std::string shareDownloadUrl() const;

    // The settings in force (a copy; safe from any thread).
    static OrvServerSettings current();
    static void install(const OrvServerSettings& settings);
    // Back to the built-in defaults.
    static void reset();
};
