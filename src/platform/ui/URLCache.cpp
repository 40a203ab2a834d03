/*
 * Keeps response bodies by URL behind one mutex and counts their bytes. When the total passes
 * kCapacity, the entries stored longest ago are dropped first.
 */
#include "platform/ui/URLCache.h"

#include <algorithm>

namespace ui {

URLCache& URLCache::shared() {
    static URLCache cache;
    return cache;
}

void URLCache::storeResponse(const std::string& url, const std::string& body) {
    std::lock_guard lock(mutex_);
    if (body.size() > kCapacity)
        return;
    // Storing a URL again replaces its body and moves it to the newest end, so bytes_ stays the
    // sum of the stored sizes.
    if (auto it = bodies_.find(url); it != bodies_.end()) {
        bytes_ -= it->second.size();
        order_.remove(url);
        bodies_.erase(it);
    }
    bodies_[url] = body;
    order_.push_back(url);
    bytes_ += body.size();
    // With 3 MiB stored and a 2 MiB body added, the total is 5 MiB, so the oldest entries go until
    // at most 4 MiB remain.
    while (bytes_ > kCapacity && !order_.empty()) {
        auto oldest = bodies_.find(order_.front());
        bytes_ -= oldest->second.size();
        bodies_.erase(oldest);
        order_.pop_front();
    }
}

std::optional<std::string> URLCache::cachedResponse(const std::string& url) const {
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(url);
    if (it == bodies_.end())
        return std::nullopt;
    return it->second;
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mutex_);
    bodies_.clear();
    order_.clear();
    bytes_ = 0;
}

size_t URLCache::count() const {
    std::lock_guard lock(mutex_);
    return bodies_.size();
}

size_t URLCache::currentMemoryUsage() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace ui
