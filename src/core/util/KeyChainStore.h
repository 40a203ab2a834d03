#pragma once

#include "platform/rt/Json.h"

#include <optional>
#include <string>

// Small helper over the keychain: one generic-password item per name, whose service and account are both
// that name; the item's data is a keyed archive of the stored object.
class KeyChainStore {
public:
    // The base query of an item: class, service, account and accessibility.
    static rt::Json getKeychainQuery(const std::string& service);
    // Replaces any item of that name; false when the keychain refused it.
    static bool save(const std::string& service, const rt::Json& data);
    // The stored object; nothing when there is no item or its data cannot be unarchived.
    static std::optional<rt::Json> load(const std::string& service);
};
