#pragma once

#include <functional>
#include <memory>
#include <string>

namespace rt {

// Delayed calls that belong to an owner: "perform this action after a delay" and "cancel the owner's previous
// requests" (all of them, or those of one action). A call whose owner is gone never runs. Main thread only.
class DelayedCalls {
public:
    static void perform(const std::weak_ptr<const void>& owner, const std::string& action, double delay,
                        std::function<void()> fn);
    static void cancel(const void* owner);
    static void cancel(const void* owner, const std::string& action);
    static size_t pendingCount(const void* owner);
};

} // namespace rt
