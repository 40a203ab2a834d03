#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

// The responses pages were loaded from, kept in memory by URL (oldest out first beyond kCapacity bytes), so
// a screen can throw them all away when it goes. Safe from any thread.
class URLCache {
public:
    static constexpr size_t kCapacity = size_t(4) << 20;

    static URLCache& shared();

    void storeResponse(const std::string& url, const std::string& body);
    std::optional<std::string> cachedResponse(const std::string& url) const;
    void removeAllCachedResponses();
    size_t count() const;
    size_t currentMemoryUsage() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::list<std::string> order_; // oldest first
    size_t bytes_ = 0;
};

} // namespace ui
