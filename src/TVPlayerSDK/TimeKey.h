#pragma once

#include "TVPlayerSDK/Alg.h"

#include <cstdint>
#include <string>
#include <string_view>

// The time key of the stream service: the second since 1970 in decimal digits, scrambled by Alg under a table.
// Pure functions of their arguments and the settings, safe on any thread.
class TimeKey {
public:
    // The key for the current second; the console is told the second and the key's length, never the key.
    static std::string currentKey();
    // The key for a given second, under the table of the settings or a given one.
    static std::string keyForTime(uint64_t seconds);
    static std::string keyForTime(uint64_t seconds, const Alg::Table& table);
    // The second a key was made for; false when it is not a key that table makes from a time.
    static bool timeForKey(std::string_view key, uint64_t* seconds);
    static bool timeForKey(std::string_view key, uint64_t* seconds, const Alg::Table& table);
};
