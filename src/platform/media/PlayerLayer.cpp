/*
 * Draws the newest picture of the layer's player. lastFrame reads it from the player's frame slot,
 * videoRect places it by the gravity, and render scales it with libswscale and copies the part
 * that lands inside a black, opaque canvas. With no player or no picture yet, the answers are
 * empty or cover the full bounds.
 */
#include "platform/media/PlayerLayer.h"

#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

std::shared_ptr<PlayerLayer> PlayerLayer::create(std::shared_ptr<Player> player) {
    std::shared_ptr<PlayerLayer> layer(new PlayerLayer());
    layer->player_ = std::move(player);
    return layer;
}

bool PlayerLayer::isReadyForDisplay() const {
    return player_ && player_->frames()->hasFrame();
}

std::optional<VideoFrame> PlayerLayer::lastFrame() const {
    if (!player_)
        return std::nullopt;
    return player_->frames()->latest();
}

VideoRect PlayerLayer::videoRectInBounds(double width, double height) const {
    auto frame = lastFrame();
    if (!frame)
        return videoRect(VideoGravity::Resize, 0, 0, width, height);
    return videoRect(gravity_, frame->width, frame->height, width, height);
}

VideoFrame PlayerLayer::render(int width, int height) const {
    VideoFrame out;
    if (width <= 0 || height <= 0)
        return out;
    out.width = width;
    out.height = height;
    // All bytes start at zero, and the loop below sets every alpha byte to 255, giving opaque
    // black wherever the picture does not reach.
    out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = 255;

    auto frame = lastFrame();
    if (!frame)
        return out;
    out.serial = frame->serial;
    VideoRect rect = videoRect(gravity_, frame->width, frame->height, width, height);
    // Rounded and at least one pixel, so even a tiny rect is a valid scaling target. For example,
    // fill of 1920x1080 into 100x100 gives 178x100 at x = -39.
    int sw = std::max(1, int(std::lround(rect.width)));
    int sh = std::max(1, int(std::lround(rect.height)));
    int ox = int(std::lround(rect.x));
    int oy = int(std::lround(rect.y));

    SwsContext* sws = sws_getContext(frame->width, frame->height, AV_PIX_FMT_RGBA, sw, sh, AV_PIX_FMT_RGBA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return out;
    std::vector<uint8_t> scaled(size_t(sw) * size_t(sh) * 4);
    const uint8_t* src[4] = {frame->rgba.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {frame->width * 4, 0, 0, 0};
    uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {sw * 4, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);

    // Copy the part of the scaled picture that falls inside the bounds (fill overflows them).
    int x0 = std::max(0, ox), x1 = std::min(width, ox + sw);
    int y0 = std::max(0, oy), y1 = std::min(height, oy + sh);
    // A rect lying wholly to one side copies nothing. Rows need no such check, because the loop
    // below then runs zero times.
    if (x0 >= x1)
        return out;
    for (int y = y0; y < y1; ++y)
        std::memcpy(out.rgba.data() + (size_t(y) * width + x0) * 4,
                    scaled.data() + (size_t(y - oy) * sw + (x0 - ox)) * 4, size_t(x1 - x0) * 4);
    return out;
}

} // namespace media
