/*
 * Hands out the device identifier from memory first, then from the keychain item, and only when
 * neither holds non-empty text does it make a new random one, which it saves and keeps. One mutex
 * covers the whole path, and forgetCachedIdentifier clears only the copy in memory.
 */
#include "core/util/UUID.h"

#include "core/util/KeyChainStore.h"
#include "platform/rt/Log.h"

#include <mutex>
#include <optional>
#include <uuid/uuid.h>

namespace {
std::mutex identityMutex;
std::optional<std::string> known;

std::string makeIdentifier() {
    uuid_t raw;
    uuid_generate_random(raw);
    // The upper-case text form takes 36 characters, and the array holds one more for the
    // terminating null.
    char text[37];
    uuid_unparse_upper(raw, text);
    return text;
}
} // namespace

std::string UUID::getUUID() {
    // One lock for load-or-create: two first requests must never carry two identifiers.
    std::lock_guard lock(identityMutex);
    if (known)
        return *known;
    if (auto stored = KeyChainStore::load(kKeychainItem); stored && stored->is_string()) {
        std::string text = stored->get<std::string>();
        if (!text.empty()) {
            known = text;
            return text;
        }
    }
    std::string fresh = makeIdentifier();
    if (!KeyChainStore::save(kKeychainItem, fresh))
        OMBRA_LOG("the keychain refused the device identifier; keeping it for this run");
    known = fresh;
    return fresh;
}

void UUID::forgetCachedIdentifier() {
    std::lock_guard lock(identityMutex);
    known.reset();
}
