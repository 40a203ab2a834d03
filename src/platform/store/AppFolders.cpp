#include "platform/store/AppFolders.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace store {

namespace fs = std::filesystem;

namespace {
std::mutex rootMutex;
std::optional<fs::path> chosenRoot;

fs::path defaultRoot() {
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
}

fs::path AppFolders::appDataDir() {
    return root() / "app";
}
fs::path AppFolders::documentsDir() {
    return appDataDir() / "Documents";
}
fs::path AppFolders::cachesDir() {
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
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return true;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

} // namespace store
