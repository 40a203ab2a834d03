/*
 * Keeps observers in a list under one mutex, each with a unique id, an owner pointer used for
 * removal, the name it listens to and a shared handler. post delivers at once on the main thread
 * and otherwise forwards the notification to the main loop, so handlers only run there. Delivery
 * copies the matching observers and then calls their handlers without the lock, so a handler may
 * add or remove observers; observers added during a delivery are not reached by that delivery.
 */
#include "platform/rt/NotificationCenter.h"

#include "platform/rt/MainLoop.h"
#include "platform/rt/MutexLock.h"

#include <algorithm>

namespace rt {

NotificationCenter& NotificationCenter::instance() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler) {
    MutexLock lock(mutex_);
    // With a plain owner, nothing checks that the owner is still alive, so it must be removed
    // before the owner goes away.
    observers_.push_back({nextId_++, owner, {}, false, name, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::addObserver(const std::weak_ptr<const void>& owner, const std::string& name, Handler handler) {
    auto locked = owner.lock();
    // An owner that is already gone registers nothing.
    if (!locked)
        return;
    MutexLock lock(mutex_);
    // The raw pointer lets removeObserver(owner) find this entry, and the weak pointer lets
    // delivery skip it once the owner has died.
    observers_.push_back({nextId_++, locked.get(), owner, true, name, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* owner) {
    MutexLock lock(mutex_);
    // Removes every observer of this owner, whatever name it listens to.
    std::erase_if(observers_, [owner](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    MutexLock lock(mutex_);
    std::erase_if(observers_, [&](const Observer& o) { return o.owner == owner && o.name == name; });
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    MutexLock lock(mutex_);
    return std::count_if(observers_.begin(), observers_.end(), [&](const Observer& o) { return o.name == name; });
}

void NotificationCenter::post(const std::string& name, Json userInfo, const void* object) {
    Notification note{name, object, std::move(userInfo)};
    if (isMainThread()) {
        deliver(note);
        return;
    }
    // Capturing this is fine because the center is a static singleton that outlives any posted
    // closure.
    postToMain([this, note = std::move(note)] { deliver(note); });
}

void NotificationCenter::deliver(const Notification& note) {
    std::vector<Observer> targets;
    {
        MutexLock lock(mutex_);
        for (auto& o : observers_)
            if (o.name == note.name)
                targets.push_back(o);
    }
    for (auto& o : targets) {
        {
            // An observer removed by an earlier handler of this same post is skipped.
            MutexLock lock(mutex_);
            // Matched by id, so an observer removed and added again during this delivery has a new
            // id and is skipped for this post.
            bool still =
                std::any_of(observers_.begin(), observers_.end(), [&](const Observer& x) { return x.id == o.id; });
            if (!still)
                continue;
        }
        std::shared_ptr<const void> keep;
        if (o.weak) {
            // keep holds the owner alive for the length of the handler call.
            keep = o.weakOwner.lock();
            if (!keep)
                continue;
        }
        (*o.handler)(note);
    }
}

} // namespace rt
