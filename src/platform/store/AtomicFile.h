#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Whole-file reads and writes. A write goes to a temporary file in the same folder which is then renamed
// over the target, so a reader sees the old bytes or the new ones, never half of either, and a failed write
// leaves the old file as it was.
class AtomicFile {
public:
    // mode is the new file's permission bits (owner-only unless asked); the parent folder is created when missing.
    static bool write(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);
    static std::optional<std::string> read(const std::filesystem::path& path);
    // As read(), for a file of at most maxBytes; a longer one is not read (*tooLong says so, when given).
    static std::optional<std::string> read(const std::filesystem::path& path, size_t maxBytes, bool* tooLong);
};

} // namespace store
