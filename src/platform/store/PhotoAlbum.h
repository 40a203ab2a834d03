#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// The photo album: saved pictures land in their own folder outside the app's data, as a phone's album does.
class PhotoAlbum {
public:
    // Saves encoded picture bytes under a fresh name with the given extension ("png", "jpg").
    static std::optional<std::filesystem::path> save(std::string_view bytes, const std::string& extension);
};

} // namespace store
