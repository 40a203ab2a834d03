#pragma once

#include "platform/rt/Json.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace store {

// The user defaults: named values kept in one file of the preferences folder. Safe from any thread; every
// change is written at once, atomically, so a crash never leaves half a file. A file that cannot be read as
// defaults is set aside and a fresh one begins; while it cannot be moved, changes stay in memory.
//
// Typed getters convert leniently, the way settings written by one kind and read as another are expected to
// behave: a number or a numeric text reads as an integer or a real, "yes"/"true" as true.
class UserDefaults {
public:
    static UserDefaults& standard();

    // A store on its own file (tests); standard() uses <preferences>/defaults.json of the current root.
    explicit UserDefaults(std::optional<std::filesystem::path> file = std::nullopt);

    std::optional<rt::Json> object(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    int64_t integer(const std::string& key) const; // 0 when missing
    double real(const std::string& key) const;     // 0 when missing
    bool boolean(const std::string& key) const;    // false when missing
    bool has(const std::string& key) const;

    // Each returns whether the change reached the file; the value is kept in memory either way.
    bool setObject(const std::string& key, const rt::Json& value);
    bool setString(const std::string& key, const std::string& value);
    bool setInteger(const std::string& key, int64_t value);
    bool setReal(const std::string& key, double value);
    bool setBoolean(const std::string& key, bool value);
    bool remove(const std::string& key);

    // Forgets what is in memory; the next access reads the file again (a new app root in tests).
    void reload();

    std::filesystem::path file() const;

private:
    void loadLocked() const;
    bool persistLocked() const;

    std::optional<std::filesystem::path> fixedFile_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::filesystem::path loadedFrom_;
    mutable bool keepsFile_ = true; // false while an unreadable file could not be moved out of the way
    mutable rt::Json values_ = rt::Json::object();
};

} // namespace store
