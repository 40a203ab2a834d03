#include "TVPlayerSDK/TimeKey.h"

#include "TVPlayerSDK/TVPlayerSDKLimits.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr size_t kKeyBufferBytes = 256;
// The scrambler works in whole groups of eight bytes, one group more than the key's length rounds down to.
static_assert(8 * (TVPlayerSDKLimits::kMaxTimeKeyBytes / 8 + 1) <= kKeyBufferBytes,
              "the longest key read back fits the key buffers");

} // namespace

std::string TimeKey::currentKey() {
    double now = rt::now();
    uint64_t seconds = now > 0 ? uint64_t(std::floor(now)) : 0;
    std::string key = keyForTime(seconds);
    OMBRA_LOG("CurrentTime is {}", seconds);
    // The key itself is a credential of the stream service: only its length goes to the console.
    OMBRA_LOG("key of {} characters", key.size());
    return key;
}

std::string TimeKey::keyForTime(uint64_t seconds) {
    return keyForTime(seconds, TVPlayerSDKSettings::current().table);
}

bool TimeKey::timeForKey(std::string_view key, uint64_t* seconds) {
    return timeForKey(key, seconds, TVPlayerSDKSettings::current().table);
}

std::string TimeKey::keyForTime(uint64_t seconds, const Alg::Table& table) {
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

bool TimeKey::timeForKey(std::string_view key, uint64_t* seconds, const Alg::Table& table) {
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
