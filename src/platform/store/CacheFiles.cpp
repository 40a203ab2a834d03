/*
 * Maps a cache name to a file in the caches folder and wraps the object in a keyed archive under
 * one key. Depth and archived size are bounded on write, and size on read, so anything written can
 * be read back.
 */
#include "platform/store/CacheFiles.h"

#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/KeyedArchive.h"

#include <system_error>

namespace store {

namespace {
// The one key every cache archive stores its object under; read and write must agree on it.
constexpr const char* kKey = "dataSource";
}

std::optional<std::filesystem::path> CacheFiles::pathFor(const std::string& name) {
    // Some names carry an identifier from a server reply; it must never reach outside the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return AppFolders::cachesDir() / name;
}

bool CacheFiles::write(const std::string& name, const rt::Json& object) {
    auto path = pathFor(name);
    // Kept only what a later read would take back (one nested deeper would count as missing anyway).
    if (!path || rt::jsonDepth(object) > rt::kMaxJsonDepthLevels)
        return false;
    std::string bytes = KeyedArchive::archive(kKey, object);
    // The bound applies to the archived bytes, the same bytes read checks against the same limit.
    if (bytes.size() > rt::kMaxCacheFileBytes) {
        OMBRA_LOG("{} not kept: {} bytes is more than a cache file holds ({})", name, bytes.size(),
                  rt::byteBoundText(rt::kMaxCacheFileBytes));
        return false;
    }
    return AtomicFile::write(*path, bytes);
}

std::optional<rt::Json> CacheFiles::read(const std::string& name) {
    auto path = pathFor(name);
    if (!path)
        return std::nullopt;
    bool tooLong = false;
    auto bytes = AtomicFile::read(*path, rt::kMaxCacheFileBytes, &tooLong);
    // A file that is too long is logged and then read as missing, because bytes is empty in that
    // case.
    if (tooLong)
        OMBRA_LOG("{} read as missing: the file is larger than a cache file may be ({})", path->string(),
                  rt::byteBoundText(rt::kMaxCacheFileBytes));
    if (!bytes)
        return std::nullopt;
    return KeyedArchive::unarchive(*bytes, kKey);
}

bool CacheFiles::remove(const std::string& name) {
    auto path = pathFor(name);
    if (!path)
        return false;
    std::error_code ec;
    // A missing file gives no error here, so removing an absent cache counts as success.
    std::filesystem::remove(*path, ec);
    return !ec;
}

} // namespace store
