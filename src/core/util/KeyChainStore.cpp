/*
 * Keeps one JSON value per name in the keychain: the name becomes both the item's service and its
 * account, and the value is stored as a keyed archive under one root key, which load reads back
 * under the same key.
 */
#include "core/util/KeyChainStore.h"

#include "platform/rt/Log.h"
#include "platform/store/Keychain.h"
#include "platform/store/KeyedArchive.h"

namespace {
// The archive key the item's object is kept under.
constexpr const char* kRootKey = "root";
} // namespace

rt::Json KeyChainStore::getKeychainQuery(const std::string& service) {
    return {
        {"class", "genericPassword"}, {"service", service}, {"account", service}, {"accessible", "afterFirstUnlock"}};
}

bool KeyChainStore::save(const std::string& service, const rt::Json& data) {
    rt::Json query = getKeychainQuery(service);
    const std::string name = query["service"].get<std::string>();
    store::Keychain::remove(name);
    return store::Keychain::save(name, store::KeyedArchive::archive(kRootKey, data));
}

std::optional<rt::Json> KeyChainStore::load(const std::string& service) {
    bool unreadable = false;
    auto bytes = store::Keychain::load(getKeychainQuery(service)["service"].get<std::string>(), &unreadable);
    // No bytes means either no item at all or an item the keychain flagged as unreadable, and only
    // the unreadable case is logged.
    if (!bytes) {
        if (unreadable)
            OMBRA_LOG("Unarchive of {} failed: {}", service, "the item's data is not hexadecimal bytes");
        return std::nullopt;
    }
    auto object = store::KeyedArchive::unarchive(*bytes, kRootKey);
    // An unarchive failure is logged, and the caller gets nothing, just as when no item exists.
    if (!object)
        OMBRA_LOG("Unarchive of {} failed: {}", service, "the item's data is not an archive");
    return object;
}
