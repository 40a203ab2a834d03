#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// A picture in 8-bit RGBA, rows packed (stride = width * 4). What the player layer hands out for drawing.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint64_t serial = 0; // grows with every decoded picture, so a drawer can tell a new frame from the last one

    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* pixel(int x, int y) const {
        return rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
};

} // namespace media
