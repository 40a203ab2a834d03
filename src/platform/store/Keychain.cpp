/*
 * Keeps named byte items as lower-case hex text in one JSON file shaped {"items": {name: hex}}.
 * Each public call takes the one process-wide mutex, reads the whole file again, changes the
 * object in memory and rewrites the whole file, so nothing is cached between calls. A file that
 * fails to read or validate is set aside and replaced by an empty set. A file that cannot be moved
 * yields nothing, and save and remove then fail instead of writing over it. The refuse flag stops
 * only save and remove, so load still reads.
 */
#include "platform/store/Keychain.h"

#include "platform/rt/Hex.h"

#include "platform/rt/Json.h"
#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/UnreadableFile.h"

#include <atomic>
#include <mutex>
#include <sys/stat.h>

namespace store {

namespace {

std::mutex keychainMutex;
// Atomic so that setRefusesWrites can flip it without taking keychainMutex.
std::atomic<bool> refuseWrites{false};

// Each byte becomes two digits, high half first: byte 167 gives digits[10] then digits[7], "a7".
std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Odd lengths and any character hexDigitValue rejects fail the whole text rather than being
// skipped, so "a7" gives byte 167 and "a" gives nothing.
std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = rt::hexDigitValue(hex[i]), lo = rt::hexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(char(hi << 4 | lo));
    }
    return out;
}

bool writeItemsLocked(const rt::Json& items) {
    auto file = AppFolders::keychainFile();
    if (!AppFolders::ensure(file.parent_path()))
        return false;
    ::chmod(file.parent_path().c_str(), 0700);
    return AtomicFile::write(file, rt::dumpJson(rt::Json{{"items", items}}), 0600);
}

// Items as {"items": {name: hex bytes}}; none when there is no file. A file that cannot be read is set aside
// for a fresh one; nothing when it cannot be moved, so that no write replaces it.
std::optional<rt::Json> readItemsLocked() {
    rt::Json doc;
    auto found = UnreadableFile::readJson(
        AppFolders::keychainFile(), "a keychain file",
        [](const rt::Json& v) { return v.is_object() && v.contains("items") && v["items"].is_object(); }, doc);
    switch (found) {
    case UnreadableFile::Found::Value:
        return doc["items"];
    case UnreadableFile::Found::SetAside:
        // The result of this write is ignored; the caller gets the empty set either way.
        writeItemsLocked(rt::Json::object());
        [[fallthrough]];
    case UnreadableFile::Found::Nothing:
        return rt::Json::object();
    case UnreadableFile::Found::Stuck:
        break;
    }
    return std::nullopt;
}

} // namespace

bool Keychain::save(const std::string& name, const std::string& data) {
    std::lock_guard lock(keychainMutex);
    if (refuseWrites.load())
        return false;
    auto items = readItemsLocked();
    if (!items)
        return false;
    (*items)[name] = toHex(data);
    return writeItemsLocked(*items);
}

std::optional<std::string> Keychain::load(const std::string& name, bool* unreadable) {
    std::lock_guard lock(keychainMutex);
    if (unreadable)
        *unreadable = false;
    auto items = readItemsLocked();
    if (!items)
        return std::nullopt;
    auto it = items->find(name);
    if (it == items->end())
        return std::nullopt;
    // A value that is not a string, or not valid hex, sets *unreadable; a missing item or a stuck
    // file leaves it false.
    auto bytes = it->is_string() ? fromHex(it->get<std::string>()) : std::nullopt;
    if (!bytes && unreadable)
        *unreadable = true;
    return bytes;
}

bool Keychain::remove(const std::string& name) {
    std::lock_guard lock(keychainMutex);
    if (refuseWrites.load())
        return false;
    auto items = readItemsLocked();
    if (!items)
        return false;
    // Erasing a name that is not there counts as success and leaves the file untouched.
    if (items->erase(name) == 0)
        return true;
    return writeItemsLocked(*items);
}

void Keychain::setRefusesWrites(bool refuse) {
    refuseWrites.store(refuse);
}

} // namespace store
