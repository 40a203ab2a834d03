/*
 * A write goes to a mkstemp file beside the target, which is flushed to disk and renamed over it.
 * A read opens the file once and checks its size both before and while reading.
 */
#include "platform/store/AtomicFile.h"

#include "platform/store/AppFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace fs = std::filesystem;

bool AtomicFile::write(const fs::path& path, std::string_view bytes, unsigned mode) {
    // A path such as "dir/" has no filename to name the temporary after.
    if (path.empty() || !path.has_filename())
        return false;
    if (!AppFolders::ensure(path.parent_path()))
        return false;
    std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data()); // mkstemp makes the file 0600, so a secret never shows with wider bits
    if (fd < 0)
        return false;
    bool ok = true;
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may take fewer bytes than asked: the loop goes on from where it stopped, retries an
    // interrupted call, and counts a zero or failed write as failure.
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else {
            p += n;
            left -= size_t(n);
        }
    }
    // The bits are set on the descriptor before the rename, so the file appears at its path
    // already with them.
    ok = ok && ::fchmod(fd, mode_t(mode)) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, so the descriptor is not kept open, and its own
    // error fails the write too.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    // Any failure removes the temporary, leaving the target as it was.
    if (!ok)
        ::unlink(tmpl.c_str());
    return ok;
}

std::optional<std::string> AtomicFile::read(const fs::path& path) {
    return read(path, std::numeric_limits<size_t>::max(), nullptr);
}

std::optional<std::string> AtomicFile::read(const fs::path& path, size_t maxBytes, bool* tooLong) {
    if (tooLong)
        *tooLong = false;
    auto refuse = [tooLong](int fd) -> std::optional<std::string> {
        ::close(fd);
        if (tooLong)
            *tooLong = true;
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // For the one-argument read, maxBytes is the largest size_t, so no size is refused.
    if (uint64_t(st.st_size) > maxBytes)
        return refuse(fd);
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same bound.
        if (out.size() + size_t(n) > maxBytes)
            return refuse(fd);
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

} // namespace store
