#include "platform/store/UnreadableFile.h"

#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/store/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace fs = std::filesystem;

namespace {

std::string localStamp() {
    std::time_t seconds = static_cast<std::time_t>(std::floor(rt::now()));
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%S", &parts);
    return text;
}

bool present(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The set-aside copy holds the user's data as the original did: the user's own alone.
void ownerOnly(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600);
}

// Moves from to to unless to exists: an earlier set-aside file is never replaced. 0, else the error.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without the no-replace rename: a hard link fails on an existing name just as well.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    error = errno;
    if (error == EEXIST)
        return error;
    if (present(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::optional<fs::path> UnreadableFile::setAside(const fs::path& file, std::string_view why,
                                                 std::initializer_list<std::string_view> companions) {
    const std::string base = file.string() + std::string(kMark) + localStamp();
    fs::path aside;
    int error = EEXIST;
    for (int n = 1; n < 1000 && error == EEXIST; ++n) {
        aside = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // The companions' new names must be free as well, or they would part from their file.
        bool taken = false;
        for (std::string_view suffix : companions)
            taken = taken || present(aside.string() + std::string(suffix));
        error = taken ? EEXIST : renameNoReplace(file, aside);
    }
    if (error != 0) {
        OMBRA_LOG("{} cannot be read ({}) nor set aside ({}): it is left as it is and nothing is written to it",
                  file.string(), why, std::strerror(error));
        return std::nullopt;
    }
    ownerOnly(aside);
    for (std::string_view suffix : companions) {
        fs::path from = file.string() + std::string(suffix);
        fs::path to = aside.string() + std::string(suffix);
        if (present(from) && renameNoReplace(from, to) == 0)
            ownerOnly(to);
    }
    OMBRA_LOG("{} cannot be read ({}): set aside as {}; a fresh one takes its place", file.string(), why,
              aside.string());
    return aside;
}

UnreadableFile::Found UnreadableFile::readJson(const fs::path& file, std::string_view kind,
                                               const std::function<bool(const rt::Json&)>& valid, rt::Json& value) {
    auto bytes = AtomicFile::read(file);
    if (!bytes && !present(file))
        return Found::Nothing;
    auto doc = bytes ? rt::parseJson(*bytes) : std::nullopt;
    if (doc && valid(*doc)) {
        value = std::move(*doc);
        return Found::Value;
    }
    std::string why = bytes ? "not " + std::string(kind) : std::string(kind) + " that cannot be opened";
    return setAside(file, why) ? Found::SetAside : Found::Stuck;
}

} // namespace store
