/*
 * take opens or creates the lock file and takes an exclusive flock on it without waiting. The
 * returned object owns the descriptor, and closing it in the destructor lets the lock go.
 */
#include "platform/store/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace store {

std::unique_ptr<FolderLock> FolderLock::take(const std::filesystem::path& file, Outcome* outcome, std::string* why) {
    auto fail = [&](Outcome o, int error) {
        if (outcome)
            *outcome = o;
        if (why)
            *why = std::strerror(error);
        return nullptr;
    };
    // Close-on-exec: a program the run starts must not keep the folder locked after the run has gone.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(Outcome::Failed, errno);
    int result = 0;
    // An interrupted call is simply tried again.
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        int error = errno;
        ::close(fd);
        return fail(error == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed, error);
    }
    if (outcome)
        *outcome = Outcome::Taken;
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
    ::close(fd_);
}

} // namespace store
