/*
 * Keeps named JSON values in memory, loaded from one file on the first access under the mutex and
 * written whole after every change. loadLocked loads again whenever file() names a different path
 * than the last load. Every typed getter goes through object() and converts with numberOf. While
 * an unreadable file cannot be moved, keepsFile_ stays false, so changes live only in memory.
 */
#include "platform/store/UserDefaults.h"

#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/UnreadableFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace store {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Booleans give 1 or 0, and "Yes"/"TRUE" match in any case. Leading spaces are skipped and
// trailing text is ignored: " 12abc" gives 12, because from_chars stops at 'a'. A leading '+' is
// rejected by from_chars, and "inf" or "nan" parse but fail isfinite.
std::optional<double> numberOf(const rt::Json& v) {
    if (v.is_boolean())
        return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        std::string s = lower(v.get<std::string>());
        if (s == "yes" || s == "true")
            return 1.0;
        if (s == "no" || s == "false")
            return 0.0;
        double d = 0;
        const char* b = s.data();
        const char* e = b + s.size();
        while (b < e && std::isspace((unsigned char)*b))
            ++b;
        auto [ptr, ec] = std::from_chars(b, e, d);
        if (ec == std::errc() && ptr != b && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults(std::optional<fs::path> file) : fixedFile_(std::move(file)) {}

fs::path UserDefaults::file() const {
    return fixedFile_ ? *fixedFile_ : AppFolders::preferencesDir() / "defaults.json";
}

void UserDefaults::loadLocked() const {
    fs::path path = file();
    // The standard store follows the app root, so a test's fresh root never sees an earlier test's values.
    if (loaded_ && path == loadedFrom_)
        return;
    // Cleared first so that a missing file leaves an empty set.
    values_ = rt::Json::object();
    loaded_ = true;
    loadedFrom_ = path;
    rt::Json doc;
    auto found = UnreadableFile::readJson(
        path, "a settings file", [](const rt::Json& v) { return v.is_object(); }, doc);
    if (found == UnreadableFile::Found::Value)
        values_ = std::move(doc);
    // Settings that cannot be read are kept aside rather than written over with an empty set.
    keepsFile_ = found != UnreadableFile::Found::Stuck;
    // Writes the empty set at once so that a fresh file takes the place of the set-aside one.
    if (found == UnreadableFile::Found::SetAside)
        persistLocked();
}

bool UserDefaults::persistLocked() const {
    // Writes to the path last loaded, not to file(), so values never land in a file they were not
    // read from.
    return keepsFile_ && AtomicFile::write(loadedFrom_, rt::dumpJson(values_), 0600);
}

std::optional<rt::Json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null())
        return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return v->get<std::string>();
    // Integers come back as decimal text and other numbers as their JSON text; booleans give
    // nothing.
    if (v->is_number_integer())
        return std::to_string(v->get<int64_t>());
    if (v->is_number())
        return rt::dumpJson(*v);
    return std::nullopt;
}

int64_t UserDefaults::integer(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return 0;
    if (v->is_number_integer())
        return v->get<int64_t>();
    auto d = numberOf(*v);
    // The bounds keep the conversion inside int64 range (about ±9.22e18); beyond them the result
    // is 0. Fractions truncate toward zero: "3.9" gives 3 and "-2.5" gives -2.
    if (!d || *d >= 9.2e18 || *d <= -9.2e18)
        return 0;
    return int64_t(*d);
}

double UserDefaults::real(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return 0;
    return numberOf(*v).value_or(0.0);
}

bool UserDefaults::boolean(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return false;
    // "no" gives false, "2" gives true, and text that is not a number gives false.
    return numberOf(*v).value_or(0.0) != 0.0;
}

bool UserDefaults::has(const std::string& key) const {
    return object(key).has_value();
}

bool UserDefaults::setObject(const std::string& key, const rt::Json& value) {
    std::lock_guard lock(mutex_);
    loadLocked();
    // Storing null erases the key, which matches object() treating a stored null as absent.
    if (value.is_null())
        values_.erase(key);
    else
        values_[key] = value;
    return persistLocked();
}

bool UserDefaults::setString(const std::string& key, const std::string& value) {
    return setObject(key, value);
}
bool UserDefaults::setInteger(const std::string& key, int64_t value) {
    return setObject(key, value);
}
bool UserDefaults::setReal(const std::string& key, double value) {
    // NaN and infinities are stored as 0.0.
    return setObject(key, std::isfinite(value) ? rt::Json(value) : rt::Json(0.0));
}
bool UserDefaults::setBoolean(const std::string& key, bool value) {
    return setObject(key, value);
}
bool UserDefaults::remove(const std::string& key) {
    return setObject(key, nullptr);
}

// keepsFile_ is left as it is because the next loadLocked sets it again.
void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    values_ = rt::Json::object();
}

} // namespace store
