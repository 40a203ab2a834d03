#pragma once

#include <memory>
#include <utility>

namespace rt {

// Wraps a member call so it becomes a no-op once the object is gone: the guard for every callback that a
// screen hands to a request, a timer or a notice.
template <typename T, typename F> auto weakCallback(const std::shared_ptr<T>& self, F fn) {
    return [weak = std::weak_ptr<T>(self), fn = std::move(fn)](auto&&... args) {
        if (auto strong = weak.lock())
            fn(strong, std::forward<decltype(args)>(args)...);
    };
}

template <typename T, typename F> auto weakCallback(const std::weak_ptr<T>& weak, F fn) {
    return [weak, fn = std::move(fn)](auto&&... args) {
        if (auto strong = weak.lock())
            fn(strong, std::forward<decltype(args)>(args)...);
    };
}

} // namespace rt
