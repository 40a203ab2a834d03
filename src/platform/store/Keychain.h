#pragma once

#include <optional>
#include <string>

namespace store {

// The keychain: named items of bytes in one owner-only file outside the app's data folder, so items outlive
// the removal of the app's data. Safe from any thread; each change rewrites the file atomically. A file that
// cannot be read is set aside for a fresh one; while it cannot be moved, the keychain refuses changes.
class Keychain {
public:
    static bool save(const std::string& name, const std::string& data); // replaces an item of that name
    // Nothing when there is no such item, and also when the item's bytes do not read (*unreadable then says so).
    static std::optional<std::string> load(const std::string& name, bool* unreadable = nullptr);
    static bool remove(const std::string& name);

    // A locked or full keychain refuses new items; tests turn this on to see how callers cope.
    static void setRefusesWrites(bool refuse);
};

} // namespace store
