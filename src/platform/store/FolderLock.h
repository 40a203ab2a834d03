#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace store {

// Keeps a folder to one process at a time: an exclusive lock on a file in it, held while the object lives. The
// system lets it go when the process ends in any way, a crash included, so no stale lock is ever left behind.
class FolderLock {
public:
    enum class Outcome { Taken, Busy, Failed };

    // Locks `file` (made owner-only when missing) without waiting. Busy when another process holds it; Failed,
    // with the system's reason in *why, when the file cannot be opened or locked.
    static std::unique_ptr<FolderLock> take(const std::filesystem::path& file, Outcome* outcome,
                                            std::string* why = nullptr);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace store
