#pragma once

#include <cstdint>

// The route list asks the player view to keep the overlay up and to play another route.
class OrvPlayerLineLayerDelegate {
public:
    virtual ~OrvPlayerLineLayerDelegate() = default;
    virtual void autoFadeOutControlBar() = 0;
    virtual void didLineIndex(int64_t index) = 0;
};
