/*
 * Wraps one cached libswscale context that converts any decoder pixel format into native-endian
 * 32-bit pixels with bilinear scaling. scaleRgba describes an RGBA buffer as a single plane and
 * goes through scale.
 */
#include "platform/media/PictureScaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media {

PictureScaler::~PictureScaler() {
    sws_freeContext(sws_);
}

bool PictureScaler::scale(const uint8_t* const planes[4], const int strides[4], int format, int width, int height,
                          uint8_t* dst, int dstStride, int dstWidth, int dstHeight) {
    // Each destination row must hold four bytes per pixel: a width of 100 needs a stride of at
    // least 400.
    if (width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0 || !dst || dstStride < dstWidth * 4)
        return false;
    // AV_PIX_FMT_RGB32 is one native-endian ARGB word per pixel; pictures without alpha come out opaque.
    sws_ = sws_getCachedContext(sws_, width, height, AVPixelFormat(format), dstWidth, dstHeight, AV_PIX_FMT_RGB32,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The cached context is reused while sizes and formats match and rebuilt otherwise; it is null
    // when the conversion cannot be set up.
    if (!sws_)
        return false;
    uint8_t* out[4] = {dst, nullptr, nullptr, nullptr};
    int outStride[4] = {dstStride, 0, 0, 0};
    // Succeeds only when all dstHeight destination rows were written.
    return sws_scale(sws_, planes, strides, 0, height, out, outStride) == dstHeight;
}

bool PictureScaler::scaleRgba(const uint8_t* rgba, int stride, int width, int height, uint8_t* dst, int dstStride,
                              int dstWidth, int dstHeight) {
    // Packed RGBA is a single plane, so the other three entries stay empty.
    const uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return scale(planes, strides, AV_PIX_FMT_RGBA, width, height, dst, dstStride, dstWidth, dstHeight);
}

} // namespace media
