#pragma once

#include <memory>
#include <type_traits>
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

// The object a member function runs on, held weakly as its own class T. T's enable_shared_from_this may sit in a
// base (a view's sits in Responder): the pointer comes back as T, so no callback casts it down again. An object that
// no shared_ptr owns gives an empty one, so a callback on it does nothing.
template <typename T> std::weak_ptr<T> weakSelf(T* self) {
    auto weak = self->weak_from_this();
    if constexpr (std::is_same_v<typename decltype(weak)::element_type, T>)
        return weak;
    else
        return std::static_pointer_cast<T>(weak.lock());
}

// weakCallback on `this`: fn gets the object as its own class T.
template <typename T, typename F> auto weakCallback(T* self, F fn) {
    return weakCallback(rt::weakSelf(self), std::move(fn));
}

} // namespace rt
