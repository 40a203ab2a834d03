#pragma once

#include <string>

namespace svc {

// The map component's start-up: it needs the application's key for the map service (a setting of the build).
// Nothing is fetched here; the key only has to be present.
class MapManager {
public:
    // False, with the reason in *error, when the key is empty.
    bool start(const std::string& key, std::string* error = nullptr);
    bool isStarted() const { return started_; }
    const std::string& key() const { return key_; }

private:
    std::string key_;
    bool started_ = false;
};

} // namespace svc
