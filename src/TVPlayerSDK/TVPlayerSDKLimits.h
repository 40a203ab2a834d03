#pragma once

#include "platform/rt/Limits.h"

#include <cstddef>
#include <cstdint>

// Every bound the streaming library holds outside input to, each with its unit in its name.
struct TVPlayerSDKLimits {
    // The local server's connections at once: the player needs one or two, and the bound keeps any other local
    // program from taking every descriptor (a connection beyond it displaces the one idle longest).
    static constexpr size_t kMaxLocalConnections = 64;
    // Nothing asked of the local server has a body, and a request head is a line and a few headers.
    static constexpr size_t kMaxLocalRequestBodyBytes = 0;
    static constexpr size_t kMaxLocalRequestHeadBytes = 16 * rt::kKiB;
    // A playlist fetched from the stream service, unless the settings say otherwise: a live playlist names a few
    // segments, and anything near this is not one.
    static constexpr size_t kMaxPlaylistBytes = 2 * rt::kMiB;
    // A template of the document root, read whole for each request.
    static constexpr uintmax_t kMaxTemplateBytes = 1 * rt::kMiB;
    // A time key read back from a request: the keys this library makes are 16 or 24 characters.
    static constexpr size_t kMaxTimeKeyBytes = 64;
};
