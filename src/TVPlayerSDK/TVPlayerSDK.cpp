#include "TVPlayerSDK/TVPlayerSDK.h"

#include "TVPlayerSDK/Alg.h"
#include "TVPlayerSDK/MyHTTPConnection.h"
#include "TVPlayerSDK/TVPlayerSDKLimits.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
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

constexpr size_t kKeyBufferBytes = 256;
// The scrambler works in whole groups of eight bytes, one group more than the key's length rounds down to.
static_assert(8 * (TVPlayerSDKLimits::kMaxTimeKeyBytes / 8 + 1) <= kKeyBufferBytes,
              "the longest key read back fits the key buffers");

std::string effectiveHost(std::string_view host) {
    if (host.size() < 5)
        return TVPlayerSDKSettings::current().streamAuthority();
    return std::string(host);
}

std::string effectiveVersion(std::string_view version) {
    return version.empty() ? "1" : std::string(version);
}

// The URL as it may appear in the log: everything up to the key, and the key's length only.
std::string loggable(const std::string& url) {
    size_t at = url.rfind("&key=");
    if (at == std::string::npos)
        return url;
    return fmt::format("{}&key=({} characters)", url.substr(0, at), url.size() - at - 5);
}

std::string secondsText(std::string_view beginTime) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HH:mm:ss"), icu::Locale("en_US"), status);
    if (U_FAILURE(status))
        return "0";
    format.setLenient(false);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(beginTime.data(), int(beginTime.size())));
    icu::ParsePosition position(0);
    UDate date = format.parse(text, position);
    OMBRA_LOG("inputDate = {}", beginTime);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) {
        OMBRA_LOG("intervalStr = 0");
        return "0";
    }
    double interval = date / 1000.0;
    std::string value = fmt::format("{:.0f}", interval);
    OMBRA_LOG("interval = {:.0f}", interval);
    OMBRA_LOG("intervalStr = {}", value);
    return value;
}

// The process-wide server slot: one local server at most, shared by every library object.
std::mutex slotMutex;
std::unique_ptr<net::HttpServer>& slot() {
    static std::unique_ptr<net::HttpServer> server;
    return server;
}
std::string& startError() {
    static std::string error;
    return error;
}

} // namespace

std::string TVPlayerSDK::keyForTime(uint64_t seconds) {
    return keyForTime(seconds, TVPlayerSDKSettings::current().table);
}

bool TVPlayerSDK::timeForKey(std::string_view key, uint64_t* seconds) {
    return timeForKey(key, seconds, TVPlayerSDKSettings::current().table);
}

std::string TVPlayerSDK::keyForTime(uint64_t seconds, const Alg::Table& table) {
    // Buffers of its own for every key: keys are made on the main thread and on server threads at once.
    std::array<uint8_t, kKeyBufferBytes> in{}, out{};
    std::string text = fmt::format("{}", seconds);
    std::copy(text.begin(), text.end(), in.begin());
    Alg(table).encrypt(in, out, text.size());
    size_t length = 0;
    while (length < out.size() && out[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

bool TVPlayerSDK::timeForKey(std::string_view key, uint64_t* seconds, const Alg::Table& table) {
    if (key.empty() || key.size() > TVPlayerSDKLimits::kMaxTimeKeyBytes)
        return false;
    std::array<uint8_t, kKeyBufferBytes> in{}, out{};
    std::copy(key.begin(), key.end(), in.begin());
    Alg(table).decrypt(in, out, key.size());
    uint64_t value = 0;
    size_t digits = 0;
    while (digits < 20 && out[digits] >= '0' && out[digits] <= '9')
        value = value * 10 + (out[digits++] - '0');
    if (digits == 0 || digits >= 20 || out[digits] != 0 || (out[0] == '0' && digits > 1))
        return false;
    // Only a key this library would have made counts: scrambling the time again must give the same text.
    if (keyForTime(value, table) != key)
        return false;
    if (seconds)
        *seconds = value;
    return true;
}

std::string TVPlayerSDK::getKey() const {
    double now = rt::now();
    uint64_t seconds = now > 0 ? uint64_t(std::floor(now)) : 0;
    std::string key = keyForTime(seconds);
    OMBRA_LOG("CurrentTime is {}", seconds);
    // The key itself is a credential of the stream service: only its length goes to the console.
    OMBRA_LOG("key of {} characters", key.size());
    return key;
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
        previous = std::move(slot());
    }
    if (previous)
        previous->stop();
    previous.reset();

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
    bool started = server->start(options, &error);
    std::lock_guard lock(slotMutex);
    slot() = std::move(server);
    if (!started) {
        // Kept for the caller, who says it in one line with what could not be played for it.
        startError() = error;
        return false;
    }
    startError().clear();
    OMBRA_LOG("Started HTTP Server on port {}", slot()->port());
    return true;
}

std::string TVPlayerSDK::httpStart() {
    startServer();
    return "200";
}

std::string TVPlayerSDK::httpStop() {
    std::lock_guard lock(slotMutex);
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
    return slot() && slot()->isRunning() ? slot()->port() : 0;
}

std::string TVPlayerSDK::lastStartError() {
    std::lock_guard lock(slotMutex);
    return startError();
}
