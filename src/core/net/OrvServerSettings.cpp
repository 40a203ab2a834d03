/*
 * Keeps one process-wide set of server settings behind a mutex: install replaces it, current hands
 * out a copy, and reset installs default-constructed settings. Both URLs are built over plain http
 * from host and port, with a host containing a colon put in brackets.
 */
#include "core/net/OrvServerSettings.h"

#include <mutex>

namespace {

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

OrvServerSettings& installed() {
    static OrvServerSettings settings;
    return settings;
}

// A bare IPv6 address needs brackets inside a URL.
std::string hostForUrl(const std::string& host) {
    if (host.find(':') != std::string::npos && host.front() != '[')
        return "[" + host + "]";
    return host;
}

} // namespace

std::string OrvServerSettings::endpoint() const {
    return "http://" + hostForUrl(host) + ":" + std::to_string(port) + path;
}

std::string OrvServerSettings::shareDownloadUrl() const {
    return "http://" + hostForUrl(host) + ":" + std::to_string(port) + "/share/download";
}

OrvServerSettings OrvServerSettings::current() {
    std::lock_guard lock(settingsMutex());
    // The copy is returned by value, so a caller's settings stay as they were even if install runs
    // afterwards.
    return installed();
}

void OrvServerSettings::install(const OrvServerSettings& settings) {
    std::lock_guard lock(settingsMutex());
    installed() = settings;
}

void OrvServerSettings::reset() {
    install(OrvServerSettings());
}
