#pragma once

#include "platform/rt/Limits.h"

#include <cstddef>

// Every bound the application's core holds outside input to, each with its unit in its name.
struct CoreLimits {
    // An application server reply: the real replies are a few kilobytes; a longer body is a transport failure.
    static constexpr size_t kMaxReplyBytes = 8 * rt::kMiB;
};

// Replies are kept in cache files, written back as text that may be longer than the reply was: a cache file holds
// three times the largest reply.
static_assert(rt::kMaxCacheFileBytes >= 3 * CoreLimits::kMaxReplyBytes,
              "a cache file must hold the largest reply written back");
