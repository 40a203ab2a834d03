#pragma once

#include "platform/rt/Json.h"
#include "platform/rt/Limits.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace store {

// Cache files in the caches folder: each holds one object under "dataSource" as a keyed archive, written
// atomically. A file that is missing or cannot be read as such an archive counts as missing; so does one whose
// object nests deeper than JSON is read (rt::kMaxJsonDepthLevels), and such an object is never written.
class CacheFiles {
public:
    // A file longer than rt::kMaxCacheFileBytes reads as missing (one console line says so), and none is written.
    static bool write(const std::string& name, const rt::Json& object);
    static std::optional<rt::Json> read(const std::string& name);
    static bool remove(const std::string& name);

    // The file's path; nothing for a name that would leave the caches folder (empty, ".", "..", or with "/").
    static std::optional<std::filesystem::path> pathFor(const std::string& name);
};

} // namespace store
