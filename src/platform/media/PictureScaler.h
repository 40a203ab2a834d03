#pragma once

#include <cstdint>

struct SwsContext;

namespace media {

// Scales pictures into blocks of native-endian 32-bit xRGB words, the layout of Cairo's and the window's pixels,
// straight from the source's own format. It keeps one conversion context for as long as sizes and formats stay
// the same, so a stream of pictures costs no set-up per picture. One thread at a time.
class PictureScaler {
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // planes/strides and format as a decoder hands them out (format: the decoder's pixel format number).
    bool scale(const uint8_t* const planes[4], const int strides[4], int format, int width, int height, uint8_t* dst,
               int dstStride, int dstWidth, int dstHeight);
    // A picture in 8-bit RGBA rows.
    bool scaleRgba(const uint8_t* rgba, int stride, int width, int height, uint8_t* dst, int dstStride, int dstWidth,
                   int dstHeight);

private:
    SwsContext* sws_ = nullptr;
};

} // namespace media
