#pragma once

#include "platform/rt/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace store {

// The keyed archive: bytes that hold objects (texts, numbers, lists, dictionaries) under names. Cache files
// keep their dictionary under "dataSource"; keychain items keep their value the same way.
class KeyedArchive {
public:
    static std::string archive(const std::string& key, const rt::Json& object);
    // The object under key; nothing for bytes that are not an archive, or an archive without that key.
    static std::optional<rt::Json> unarchive(std::string_view bytes, const std::string& key);
};

} // namespace store
