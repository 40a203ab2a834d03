#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace store {

// The application's folders, all under one root that tests and the demo choose. The keychain file and the
// photo album live beside the app's data folder, not in it, so removing the app's data keeps them, as a
// phone keeps its keychain when an application is deleted and installed again.
//
//   <root>/app/Documents            documents (the local database)
//   <root>/app/Library/Caches       cache files (unless a caches folder of its own is set)
//   <root>/app/Library/Preferences  user defaults
//   <root>/keychain/keychain.json   keychain items
//   <root>/PhotoAlbum               saved pictures
//
// They hold the user's own data (the device identifier among it), so every folder made here is owner-only.
class AppFolders {
public:
    // The root in use: the one set, else $OMBRA_APP_ROOT, else ~/.local/share/ombratv.
    static std::filesystem::path root();
    // Setting the root also drops a caches folder set before, so a fresh root keeps its caches inside it.
    static void setRoot(std::optional<std::filesystem::path> root);
    // Cache files in a folder of their own (the desktop's cache folder) instead of under the root.
    static void setCachesRoot(std::optional<std::filesystem::path> folder);

    static std::filesystem::path appDataDir();
    static std::filesystem::path documentsDir();
    static std::filesystem::path cachesDir();
    static std::filesystem::path preferencesDir();
    static std::filesystem::path keychainFile();
    static std::filesystem::path photoAlbumDir();

    // Creates the folder (and its missing parents, all 0700) when missing; false when it cannot be made.
    static bool ensure(const std::filesystem::path& dir);
    // ensure, then a file is made in the folder and removed again. False, with the system's reason in *why
    // ("Not a directory", "Permission denied", "Read-only file system"), when the folder cannot be written.
    static bool ensureWritable(const std::filesystem::path& dir, std::string* why = nullptr);
    // Whether a file can be made in the folder, found by making one and removing it again; false, with the
    // system's reason in *why, when it cannot.
    static bool takesFile(const std::filesystem::path& dir, std::string* why = nullptr);
    // Narrows the application's own folders that already exist (made by an older version, or by hand) to 0700.
    static void narrowExisting();
};

} // namespace store
