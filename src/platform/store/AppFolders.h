#pragma once

#include <filesystem>
#include <optional>

namespace store {

// The application's folders, all under one root that tests and the demo choose. The keychain file and the
// photo album live beside the app's data folder, not in it, so removing the app's data keeps them, as a
// phone keeps its keychain when an application is deleted and installed again.
//
//   <root>/app/Documents            documents (the local database)
//   <root>/app/Library/Caches       cache files
//   <root>/app/Library/Preferences  user defaults
//   <root>/keychain/keychain.json   keychain items
//   <root>/PhotoAlbum               saved pictures
class AppFolders {
public:
    // The root in use: the one set, else $OMBRA_APP_ROOT, else ~/.local/share/ombratv.
    static std::filesystem::path root();
    static void setRoot(std::optional<std::filesystem::path> root);

    static std::filesystem::path appDataDir();
    static std::filesystem::path documentsDir();
    static std::filesystem::path cachesDir();
    static std::filesystem::path preferencesDir();
    static std::filesystem::path keychainFile();
    static std::filesystem::path photoAlbumDir();

    // Creates the folder (and its parents) when missing; false when it cannot be made.
    static bool ensure(const std::filesystem::path& dir);
};

} // namespace store
