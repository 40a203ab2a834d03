/*
 * Keeps each owner's pending delayed calls in a registry keyed by the owner's address, each entry
 * holding its one-shot Timer. A fired timer removes its own entry, then runs its function only if
 * the owner still lives. cancel destroys entries together with their timers. The registry and the
 * id counter are plain globals used without a lock.
 */
#include "platform/rt/DelayedCalls.h"

#include "platform/rt/Timer.h"

#include <cstdint>
#include <list>
#include <map>

namespace rt {

namespace {
struct Pending {
    uint64_t id;
    std::string action;
    std::unique_ptr<Timer> timer;
};
std::map<const void*, std::list<Pending>>& registry() {
    static std::map<const void*, std::list<Pending>> pending;
    return pending;
}
uint64_t nextId = 1;

void erase(const void* owner, uint64_t id) {
    auto it = registry().find(owner);
    if (it == registry().end())
        return;
    // Removal goes by id, because several entries of one owner may share an action.
    it->second.remove_if([id](const Pending& p) { return p.id == id; });
    if (it->second.empty())
        registry().erase(it);
}
} // namespace

void DelayedCalls::perform(const std::weak_ptr<const void>& owner, const std::string& action, double delay,
                           std::function<void()> fn) {
    auto locked = owner.lock();
    if (!locked)
        return;
    const void* key = locked.get();
    uint64_t id = nextId++;
    // The owner is locked again when the timer fires, since it may be gone by then.
    auto timer = Timer::create(delay, false, [owner, key, id, fn = std::move(fn)] {
        auto alive = owner.lock();
        // erase destroys the Timer that owns this closure, so fn is copied first and called
        // through the copy.
        auto call = fn; // keep the closure alive while its timer is erased
        erase(key, id);
        if (alive && call)
            call();
    });
    registry()[key].push_back(Pending{id, action, std::move(timer)});
}

void DelayedCalls::cancel(const void* owner) {
    auto it = registry().find(owner);
    if (it == registry().end())
        return;
    // The entries and their timers are destroyed when calls leaves scope, after the map no longer
    // holds them.
    auto calls = std::move(it->second);
    registry().erase(it);
}

void DelayedCalls::cancel(const void* owner, const std::string& action) {
    auto it = registry().find(owner);
    if (it == registry().end())
        return;
    std::list<Pending> cancelled;
    for (auto p = it->second.begin(); p != it->second.end();) {
        if (p->action == action)
            cancelled.splice(cancelled.end(), it->second, p++);
        else
            ++p;
    }
    if (it->second.empty())
        registry().erase(it);
}

size_t DelayedCalls::pendingCount(const void* owner) {
    auto it = registry().find(owner);
    return it == registry().end() ? 0 : it->second.size();
}

} // namespace rt
