/*
 * Writes encoded picture bytes to a new file in the album folder, named IMG_<process
 * id>_<counter>.<extension>: process 4321 with counter 7 gives IMG_4321_0007.png. The counter is
 * shared by all calls in the process, so every attempt draws a new number. Names that already
 * exist are skipped up to 1000 times, but a failed write ends the call without trying another
 * name.
 */
#include "platform/store/PhotoAlbum.h"

#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"

#include <atomic>
#include <fmt/core.h>
#include <system_error>
#include <unistd.h>

namespace store {

std::optional<std::filesystem::path> PhotoAlbum::save(std::string_view bytes, const std::string& extension) {
    // A slash would put the file outside the album folder.
    if (bytes.empty() || extension.empty() || extension.find('/') != std::string::npos)
        return std::nullopt;
    static std::atomic<unsigned> counter{0};
    auto dir = AppFolders::photoAlbumDir();
    if (!AppFolders::ensure(dir))
        return std::nullopt;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto path = dir / fmt::format("IMG_{}_{:04}.{}", ::getpid(), counter.fetch_add(1), extension);
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            continue;
        if (AtomicFile::write(path, bytes))
            return path;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace store
