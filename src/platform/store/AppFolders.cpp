/*
 * Resolves the app's folder paths from one root, either set at run time or taken from the
 * environment, and makes or checks folders owner-only. The set root and caches folder sit behind
 * one mutex, and every path getter reads them through root() or cachesDir() on each call, so a
 * change applies to every later path. makeFolders serves both ensure and ensureWritable.
 * narrowExisting tightens folders that already exist.
 */
#include "platform/store/AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace store {

namespace fs = std::filesystem;

namespace {
std::mutex rootMutex;
std::optional<fs::path> chosenRoot;
std::optional<fs::path> chosenCaches;

// Makes the folder and its missing parents, one level at a time so that each is owner-only
// (create_directories would use 0777 less the umask). 0, else the error of the step that failed.
int makeFolders(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return 0;
    if (dir.empty())
        return ENOENT;
    fs::path made;
    // For /a/b the parts are "/", "a", "b": made becomes /, /a and /a/b, and each missing level is
    // made 0700.
    for (const auto& part : dir.lexically_normal()) {
        made /= part;
        // A trailing slash gives an empty last part, which names no new level.
        if (part.empty())
            continue;
        if (::mkdir(made.c_str(), 0700) == 0)
            continue;
        int error = errno;
        if (error != EEXIST)
            return error;
        // An existing entry that is not a folder, such as a file of that name, ends the walk.
        if (!fs::is_directory(made, ec))
            return ENOTDIR;
    }
    return 0;
}

fs::path defaultRoot() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("OMBRA_APP_ROOT"); env && *env)
        return fs::path(env);
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "ombratv";
    return fs::temp_directory_path() / "ombratv";
}
} // namespace

fs::path AppFolders::root() {
    std::lock_guard lock(rootMutex);
    return chosenRoot ? *chosenRoot : defaultRoot();
}

void AppFolders::setRoot(std::optional<fs::path> root) {
    std::lock_guard lock(rootMutex);
    chosenRoot = std::move(root);
    chosenCaches.reset();
}

void AppFolders::setCachesRoot(std::optional<fs::path> folder) {
    std::lock_guard lock(rootMutex);
    chosenCaches = std::move(folder);
}

fs::path AppFolders::appDataDir() {
    return root() / "app";
}
fs::path AppFolders::documentsDir() {
    return appDataDir() / "Documents";
}
fs::path AppFolders::cachesDir() {
    {
        std::lock_guard lock(rootMutex);
        // A caches folder set on its own is returned as it is, not under the root.
        if (chosenCaches)
            return *chosenCaches;
    }
    return appDataDir() / "Library" / "Caches";
}
fs::path AppFolders::preferencesDir() {
    return appDataDir() / "Library" / "Preferences";
}
fs::path AppFolders::keychainFile() {
    return root() / "keychain" / "keychain.json";
}
fs::path AppFolders::photoAlbumDir() {
    return root() / "PhotoAlbum";
}

bool AppFolders::ensure(const fs::path& dir) {
    return makeFolders(dir) == 0;
}

bool AppFolders::ensureWritable(const fs::path& dir, std::string* why) {
    int error = makeFolders(dir);
    if (error != 0) {
        if (why)
            *why = std::strerror(error);
        return false;
    }
    return takesFile(dir, why);
}

bool AppFolders::takesFile(const fs::path& dir, std::string* why) {
    // Permission bits alone do not say it: root passes them on a file system that takes no file.
    std::string probe = (dir / ".write-check.XXXXXX").string();
    // mkstemp fills in the Xs in probe itself, so the unlink below removes the very file it made.
    int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void AppFolders::narrowExisting() {
    for (const auto& dir : {appDataDir(), documentsDir(), appDataDir() / "Library", cachesDir(), preferencesDir(),
                            keychainFile().parent_path(), photoAlbumDir()}) {
        struct stat st {};
        // Only folders the effective user owns that grant group or others any bit are changed;
        // 07700 keeps the owner's bits and the setuid, setgid and sticky bits and drops the rest.
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::chmod(dir.c_str(), st.st_mode & 07700);
    }
}

} // namespace store
