#pragma once

#include "platform/rt/Json.h"

#include <cstdint>
#include <vector>

// Lists are read by index through these: an index outside the list yields nothing instead of a fault.
template <class T> const T* objectAtIndexSafe(const std::vector<T>& list, int64_t index) {
    if (index < 0 || uint64_t(index) >= list.size())
        return nullptr;
    return &list[size_t(index)];
}

template <class T> T* objectAtIndexSafe(std::vector<T>& list, int64_t index) {
    if (index < 0 || uint64_t(index) >= list.size())
        return nullptr;
    return &list[size_t(index)];
}

// A JSON list; anything but a list yields nothing too.
inline const rt::Json* objectAtIndexSafe(const rt::Json& list, int64_t index) {
    if (!list.is_array() || index < 0 || uint64_t(index) >= list.size())
        return nullptr;
    return &list[size_t(index)];
}
