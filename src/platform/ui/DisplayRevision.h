#pragma once

#include <cstdint>

namespace ui {

// A count of the changes that can alter what a window looks like: a layer's look or geometry, the view tree,
// a view asking to be laid out or drawn. A screen host compares it with the count it last drew at, so an idle
// screen is never drawn again. Any thread may read it; changes happen on the main thread.
class DisplayRevision {
public:
    static void bump();
    static uint64_t current();
};

} // namespace ui
