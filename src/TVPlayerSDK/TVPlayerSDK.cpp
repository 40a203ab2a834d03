/*
 * Builds the stream service's playlist URLs and runs the process's single local playlist server.
 * The URL builders fill in a default host and version, turn a time-shift start into epoch seconds
 * with ICU, and end every URL with a TimeKey key for the current second. Each URL is logged with
 * the key masked. The server lives in a static slot guarded by slotMutex: startServer swaps the
 * old server out, stops it and binds a new one built from the current settings, while the status
 * calls read the slot under the same mutex and startError keeps the last start failure.
 */
#include "TVPlayerSDK/TVPlayerSDK.h"

#include "TVPlayerSDK/MyHTTPConnection.h"
#include "TVPlayerSDK/TVPlayerSDKLimits.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"

#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

std::string effectiveHost(std::string_view host) {
    // Any host of four characters or fewer, the empty one included, counts as absent: "a:1"
    // becomes the settings' "host:port", while "ab:12" is kept as given.
    if (host.size() < 5)
        return TVPlayerSDKSettings::current().streamAuthority();
    return std::string(host);
}

std::string effectiveVersion(std::string_view version) {
    return version.empty() ? "1" : std::string(version);
}

// The URL as it may appear in the log: everything up to the key, and the key's length only.
std::string loggable(const std::string& url) {
    // Both builders append the key last, and rfind finds that last "&key=". The count logged is
    // what follows its five characters, so "...&key=abcdefgh" logs as "...&key=(8 characters)".
    size_t at = url.rfind("&key=");
    if (at == std::string::npos)
        return url;
    return fmt::format("{}&key=({} characters)", url.substr(0, at), url.size() - at - 5);
}

std::string secondsText(std::string_view beginTime) {
    UErrorCode status = U_ZERO_ERROR;
    // The pattern and locale are fixed, and with leniency off a month of 13 or out-of-range fields
    // fail instead of rolling over. The date is read in ICU's default time zone.
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HH:mm:ss"), icu::Locale("en_US"), status);
    if (U_FAILURE(status))
        return "0";
    format.setLenient(false);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(beginTime.data(), int(beginTime.size())));
    icu::ParsePosition position(0);
    UDate date = format.parse(text, position);
    OMBRA_LOG("inputDate = {}", beginTime);
    // The parse succeeds only when the whole text is consumed without error. Any failure yields
    // "0", which the URL then carries as begintime.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) {
        OMBRA_LOG("intervalStr = 0");
        return "0";
    }
    // UDate counts milliseconds since the epoch, and the pattern has no fraction of a second, so
    // dividing by 1000 gives whole seconds, printed without decimals.
    double interval = date / 1000.0;
    std::string value = fmt::format("{:.0f}", interval);
    OMBRA_LOG("interval = {:.0f}", interval);
    OMBRA_LOG("intervalStr = {}", value);
    return value;
}

// The process-wide server slot: one local server at most, shared by every library object.
std::mutex slotMutex;
std::unique_ptr<net::HttpServer>& slot() {
    // These are function-local statics, created on first use, and every access below goes through
    // slotMutex.
    static std::unique_ptr<net::HttpServer> server;
    return server;
}
std::string& startError() {
    static std::string error;
    return error;
}

} // namespace

std::string TVPlayerSDK::getKey() const {
    return TimeKey::currentKey();
}

std::string TVPlayerSDK::getLivePlayUrl(std::string_view host, std::string_view streamId, std::string_view version,
                                        std::string_view rate) const {
    std::string url =
        "http://" + effectiveHost(host) + "/m3u8?id=" + std::string(streamId) + "&version=" + effectiveVersion(version);
    if (!rate.empty())
        url += "&rate=" + std::string(rate);
    url += "&key=" + getKey();
    OMBRA_LOG("The url is {}", loggable(url));
    return url;
}

std::string TVPlayerSDK::getBackPlayUrl(std::string_view host, std::string_view streamId, std::string_view version,
                                        std::string_view rate, std::string_view beginTime,
                                        std::string_view duration) const {
    std::string url = "http://" + effectiveHost(host) + "/m3u8?id=" + std::string(streamId) +
                      "&version=" + effectiveVersion(version) + "&begintime=" + secondsText(beginTime) +
                      "&duration=" + std::string(duration);
    if (!rate.empty())
        url += "&rate=" + std::string(rate);
    url += "&key=" + getKey();
    OMBRA_LOG("The url is {}", loggable(url));
    return url;
}

bool TVPlayerSDK::startServer() {
    // At most one local server listens: whatever the slot holds is stopped before the new one binds.
    std::unique_ptr<net::HttpServer> previous;
    {
        std::lock_guard lock(slotMutex);
        // The old server is taken out under the lock but stopped after the lock is released, so
        // isServing and listeningPort do not wait on a stop.
        previous = std::move(slot());
    }
    if (previous)
        previous->stop();
    previous.reset();

    // This is a snapshot: a later install does not change the server made here.
    TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
    std::string root = settings.webRoot();
    OMBRA_LOG("Setting document root: {}", root);
    auto server = std::make_unique<net::HttpServer>(MyHTTPConnection::handlerFor(root));
    net::HttpServer::Options options;
    options.port = settings.localPort;
    // Playlists are fetched without holding a thread, so a few threads serve any number of waiting players.
    options.threads = 4;
    options.bodyLimit = TVPlayerSDKLimits::kMaxLocalRequestBodyBytes;
    options.headerLimit = TVPlayerSDKLimits::kMaxLocalRequestHeadBytes;
    options.idleTimeout = settings.idleTimeout;
    options.requestTimeout = settings.requestTimeout;
    options.maxConnections = TVPlayerSDKLimits::kMaxLocalConnections;
    std::string error;
    // The server binds outside the lock. It then takes the slot whether or not start succeeded,
    // and startError records which.
    bool started = server->start(options, &error);
    std::lock_guard lock(slotMutex);
    slot() = std::move(server);
    if (!started) {
        // Kept for the caller, who says it in one line with what could not be played for it.
        startError() = error;
        return false;
    }
    // Cleared on success, so lastStartError does not report an earlier failure.
    startError().clear();
    OMBRA_LOG("Started HTTP Server on port {}", slot()->port());
    return true;
}

std::string TVPlayerSDK::httpStart() {
    // The result is dropped; callers learn of a failure from isServing or lastStartError.
    startServer();
    return "200";
}

std::string TVPlayerSDK::httpStop() {
    std::lock_guard lock(slotMutex);
    // This stops the server but leaves it in the slot until the next startServer replaces it.
    if (slot())
        slot()->stop();
    return "200";
}

bool TVPlayerSDK::isServing() {
    std::lock_guard lock(slotMutex);
    return slot() && slot()->isRunning();
}

uint16_t TVPlayerSDK::listeningPort() {
    std::lock_guard lock(slotMutex);
    // Returns 0 both when the slot is empty and when its server is not running.
    return slot() && slot()->isRunning() ? slot()->port() : 0;
}

std::string TVPlayerSDK::lastStartError() {
    std::lock_guard lock(slotMutex);
    return startError();
}
