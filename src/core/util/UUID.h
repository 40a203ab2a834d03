#pragma once

#include <string>

// The device identifier sent with every request: a random UUID text made once and kept in the keychain, so
// that it outlives the removal of the application's data.
class UUID {
public:
    // Safe from any thread. Concurrent first calls agree on one identifier, and once known it is kept for
    // the life of the process, even when the keychain refuses to store it.
    static std::string getUUID();

    // Forgets the identifier held in memory (the keychain keeps its item); between tests.
    static void forgetCachedIdentifier();

    static constexpr const char* kKeychainItem = "com.company.ombra.usernamepassword";
};
