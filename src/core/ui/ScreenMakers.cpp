/*
 * A single function-local static holds the makers: install overwrites it, and installed reads it.
 */
#include "core/ui/ScreenMakers.h"

namespace {

ScreenMakers& slot() {
    static ScreenMakers makers;
    return makers;
}

} // namespace

void ScreenMakers::install(ScreenMakers makers) {
    slot() = std::move(makers);
}

const ScreenMakers& ScreenMakers::installed() {
    return slot();
}
