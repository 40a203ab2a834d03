#include "platform/store/Keychain.h"

#include "platform/rt/Hex.h"

#include "platform/rt/Json.h"
#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"

#include <atomic>
#include <mutex>
#include <sys/stat.h>

namespace store {

namespace {

std::mutex keychainMutex;
std::atomic<bool> refuseWrites{false};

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

// Items as {"items": {name: hex bytes}}; an unreadable file holds no items.
rt::Json readItemsLocked() {
    auto bytes = AtomicFile::read(AppFolders::keychainFile());
    if (!bytes)
        return rt::Json::object();
    auto doc = rt::parseJson(*bytes);
    if (!doc || !doc->is_object())
        return rt::Json::object();
    auto items = doc->find("items");
    if (items == doc->end() || !items->is_object())
        return rt::Json::object();
    return *items;
}

bool writeItemsLocked(const rt::Json& items) {
    auto file = AppFolders::keychainFile();
    if (!AppFolders::ensure(file.parent_path()))
        return false;
    ::chmod(file.parent_path().c_str(), 0700);
    return AtomicFile::write(file, rt::dumpJson(rt::Json{{"items", items}}), 0600);
}

} // namespace

bool Keychain::save(const std::string& name, const std::string& data) {
    std::lock_guard lock(keychainMutex);
    if (refuseWrites.load())
        return false;
    rt::Json items = readItemsLocked();
    items[name] = toHex(data);
    return writeItemsLocked(items);
}

std::optional<std::string> Keychain::load(const std::string& name) {
    std::lock_guard lock(keychainMutex);
    rt::Json items = readItemsLocked();
    auto it = items.find(name);
    if (it == items.end() || !it->is_string())
        return std::nullopt;
    return fromHex(it->get<std::string>());
}

bool Keychain::remove(const std::string& name) {
    std::lock_guard lock(keychainMutex);
    if (refuseWrites.load())
        return false;
    rt::Json items = readItemsLocked();
    if (items.erase(name) == 0)
        return true;
    return writeItemsLocked(items);
}

void Keychain::setRefusesWrites(bool refuse) {
    refuseWrites.store(refuse);
}

} // namespace store
