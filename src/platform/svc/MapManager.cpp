/*
 * Records the map service key and marks the component started; an empty key fails and clears the
 * started flag.
 */
#include "platform/svc/MapManager.h"

namespace svc {

bool MapManager::start(const std::string& key, std::string* error) {
    if (key.empty()) {
        if (error)
            *error = "the map service key is missing";
        started_ = false;
        return false;
    }
    key_ = key;
    started_ = true;
    return true;
}

} // namespace svc
