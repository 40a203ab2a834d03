/*
 * Keeps one process-wide settings value behind a mutex. current returns a copy, install checks a
 * candidate and replaces the stored value only when every check passes, and reset restores the
 * defaults.
 */
#include "TVPlayerSDK/TVPlayerSDKSettings.h"

#include <fmt/core.h>

#include <mutex>

namespace {
std::mutex settingsMutex;
TVPlayerSDKSettings& stored() {
    static TVPlayerSDKSettings settings;
    return settings;
}

bool isBareHost(const std::string& host) {
    // 253 is the longest DNS name. The allowed characters cover names, IPv4 and bracketed IPv6
    // addresses, and exclude '/', '@', '?' and '#', so the host cannot change the shape of the
    // URLs built from it.
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

TVPlayerSDKSettings TVPlayerSDKSettings::current() {
    std::lock_guard lock(settingsMutex);
    return stored();
}

bool TVPlayerSDKSettings::install(const TVPlayerSDKSettings& settings, std::string* error) {
    std::string problem;
    // The checks run in order and only the first failing one is reported. Writing !(x > 0) makes a
    // NaN time-out fail too.
    if (!isBareHost(settings.streamHost))
        problem = "the stream host must be a bare host name or address";
    else if (settings.streamPort == 0)
        problem = "the stream port must not be 0";
    else if (!Alg::keepsDigitKeysPrintable(settings.table))
        problem = "the scramble table would put a zero or 8-bit byte into a key";
    else if (!(settings.fetchTimeout > 0) || !(settings.idleTimeout > 0) || !(settings.requestTimeout > 0))
        problem = "the time-outs must be positive";
    else if (settings.maxPlaylistBytes == 0)
        problem = "the playlist size limit must not be 0";
    if (!problem.empty()) {
        if (error)
            *error = problem;
        return false;
    }
    // The lock is held only for the assignment, since the checks above touch no shared state.
    std::lock_guard lock(settingsMutex);
    stored() = settings;
    return true;
}

void TVPlayerSDKSettings::reset() {
    std::lock_guard lock(settingsMutex);
    stored() = TVPlayerSDKSettings();
}

std::string TVPlayerSDKSettings::streamAuthority() const {
    return fmt::format("{}:{}", streamHost, streamPort);
}

std::string TVPlayerSDKSettings::webRoot() const {
    // An empty setting falls back to the build's resource folder plus "/Web".
    return documentRoot.empty() ? std::string(OMBRA_RESOURCE_DIR) + "/Web" : documentRoot;
}
