/*
 * Holds the change count in one atomic counter; bump adds one and current reads it, both with
 * relaxed ordering.
 */
#include "platform/ui/DisplayRevision.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<uint64_t> revision{0};
}

void DisplayRevision::bump() {
    revision.fetch_add(1, std::memory_order_relaxed);
}

uint64_t DisplayRevision::current() {
    return revision.load(std::memory_order_relaxed);
}

} // namespace ui
