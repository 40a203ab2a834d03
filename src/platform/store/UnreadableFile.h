#pragma once

#include "platform/rt/Json.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// A kept file that cannot be read holds the user's data all the same: it is moved out of the way, never used as
// if empty and never written over, so a fresh file can take its place and the old one can still be recovered.
class UnreadableFile {
public:
    // Renames file to "<file>.unreadable-<local date>T<time>" ("-2", "-3"... when an earlier one took that name),
    // owner-only, and writes one console line naming both and why. Each companion (a suffix such as "-wal")
    // that exists beside file moves with it under the new name plus the same suffix. The new path, or nothing
    // (the file left where it is, and said so) when it could not be moved.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& file, std::string_view why,
                                                         std::initializer_list<std::string_view> companions = {});

    enum class Found {
        Nothing,  // there is no file
        Value,    // read and valid
        SetAside, // unreadable or not valid: set aside, so a fresh file can be written
        Stuck,    // unreadable or not valid, and it could not be moved: nothing may be written over it
    };
    // Reads file as JSON that valid accepts into value; kind says in the console line what the file is.
    static Found readJson(const std::filesystem::path& file, std::string_view kind,
                          const std::function<bool(const rt::Json&)>& valid, rt::Json& value);

    static constexpr std::string_view kMark = ".unreadable-";
};

} // namespace store
