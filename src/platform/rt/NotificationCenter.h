#pragma once

#include "platform/rt/Json.h"
#include "platform/rt/Mutex.h"
#include "platform/rt/ThreadSafety.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

struct Notification {
    std::string name;
    const void* object = nullptr;
    Json userInfo;
};

// Named notifications delivered to observers on the main thread (a post from another thread is carried
// there). Observers are keyed by their owner and must remove themselves when they go away; an observer added
// with a weak owner is skipped once that owner is gone.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    static NotificationCenter& instance();

    void addObserver(const void* owner, const std::string& name, Handler handler);
    void addObserver(const std::weak_ptr<const void>& owner, const std::string& name, Handler handler);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    void post(const std::string& name, Json userInfo = Json::object(), const void* object = nullptr);
    size_t observerCount(const std::string& name) const;

private:
    struct Observer {
        uint64_t id;
        const void* owner;
        std::weak_ptr<const void> weakOwner;
        bool weak;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    void deliver(const Notification& note);

    mutable Mutex mutex_;
    std::vector<Observer> observers_ OMBRA_GUARDED_BY(mutex_);
    uint64_t nextId_ OMBRA_GUARDED_BY(mutex_) = 1;
};

} // namespace rt
