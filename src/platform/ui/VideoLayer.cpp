/*
 * Lets a layer show video from either a plain frame-source callback or a media player layer.
 * showPlayerLayer wraps the player layer in a source that converts each new picture only once.
 * When a player layer is set, frameInfo and drawFrameScaled read the player's frame slot directly;
 * otherwise they use the callback's RGBA frame. videoRectIn places the picture by the gravity, and
 * drawContents copies the RGBA rows into a cairo surface and paints it into that rect, clipped to
 * the bounds.
 */
#include "platform/ui/VideoLayer.h"

#include "platform/media/FrameSlot.h"
#include "platform/media/PictureScaler.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

void VideoLayer::showPlayerLayer(const std::shared_ptr<media::PlayerLayer>& playerLayer) {
    // Converted once per decoded picture, not once per drawing.
    struct Cache {
        uint64_t serial = 0;
        std::shared_ptr<const VideoFrame> frame;
    };
    // Shared by every copy of the callback, so the converted frame is kept from one draw to the
    // next.
    auto cache = std::make_shared<Cache>();
    std::weak_ptr<media::PlayerLayer> weak = playerLayer;
    setFrameSource([weak, cache]() -> std::shared_ptr<const VideoFrame> {
        auto source = weak.lock();
        if (!source)
            return nullptr;
        auto last = source->lastFrame();
        if (!last || last->empty())
            return nullptr;
        // The serial tells a new picture from the one already converted. The same serial returns
        // the same frame without converting it again.
        if (!cache->frame || cache->serial != last->serial) {
            auto f = std::make_shared<VideoFrame>();
            f->width = last->width;
            f->height = last->height;
            f->stride = last->width * 4;
            f->rgba = std::move(last->rgba);
            cache->frame = std::move(f);
            cache->serial = last->serial;
        }
        return cache->frame;
    });
    // Set only after setFrameSource, because setFrameSource clears playerLayer_.
    playerLayer_ = weak;
}

Rect VideoLayer::videoRect(Size frame) const {
    return videoRectIn(bounds(), frame);
}

Rect VideoLayer::videoRectIn(const Rect& b, Size frame) const {
    if (frame.width <= 0 || frame.height <= 0 || gravity_ == VideoGravity::Resize)
        return b;
    // Aspect takes the smaller scale so the picture fits inside; fill takes the larger so it
    // covers. For a 200x100 frame in 100x100 bounds, sx is 0.5 and sy is 1. Aspect gives a 100x50
    // rect at y 25, and fill gives 200x100 at x -50.
    double sx = b.width() / frame.width, sy = b.height() / frame.height;
    double s = gravity_ == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    double w = frame.width * s, h = frame.height * s;
    return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
}

std::optional<VideoLayer::FrameInfo> VideoLayer::frameInfo() const {
    if (auto layer = playerLayer_.lock()) {
        auto& player = layer->player();
        auto info = player ? player->frames()->info() : std::nullopt;
        if (!info)
            return std::nullopt;
        // The player's serial is passed on so callers can tell when the picture changed. The
        // callback path has no serial and reports 0.
        return FrameInfo{info->width, info->height, info->serial};
    }
    auto frame = currentFrame();
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return std::nullopt;
    return FrameInfo{frame->width, frame->height, 0};
}

bool VideoLayer::drawFrameScaled(uint8_t* dst, int dstStride, int width, int height) const {
    if (auto layer = playerLayer_.lock()) {
        auto& player = layer->player();
        return player && player->frames()->drawScaled(dst, dstStride, width, height) != 0;
    }
    auto frame = currentFrame();
    // The stride and size checks make sure every row lies inside the buffer before any pixel is
    // read.
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->stride < frame->width * 4 ||
        frame->rgba.size() < static_cast<size_t>(frame->stride) * frame->height)
        return false;
    if (!scaler_)
        scaler_ = std::make_shared<media::PictureScaler>();
    return scaler_->scaleRgba(frame->rgba.data(), frame->stride, frame->width, frame->height, dst, dstStride, width,
                              height);
}

void VideoLayer::drawContents(cairo_t* cr) const {
    auto frame = currentFrame();
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->stride < frame->width * 4 ||
        frame->rgba.size() < static_cast<size_t>(frame->stride) * frame->height)
        return;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame->width, frame->height);
    unsigned char* dst = cairo_image_surface_get_data(img);
    int dstStride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* src = frame->rgba.data() + static_cast<size_t>(y) * frame->stride;
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstStride);
        for (int x = 0; x < frame->width; ++x)
            row[x] = (uint32_t(src[x * 4]) << 16) | (uint32_t(src[x * 4 + 1]) << 8) | src[x * 4 + 2];
    }
    // Tells cairo that its pixels were written directly, outside its own drawing calls.
    cairo_surface_mark_dirty(img);
    Rect r = videoRect({double(frame->width), double(frame->height)});
    cairo_save(cr);
    cairo_rectangle(cr, bounds().x(), bounds().y(), bounds().width(), bounds().height());
    cairo_clip(cr);
    cairo_translate(cr, r.x(), r.y());
    // Maps the frame's pixel grid onto r. The clip set above keeps the overflow of fill gravity
    // inside the bounds.
    cairo_scale(cr, r.width() / frame->width, r.height() / frame->height);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // PAD repeats the edge pixels, so bilinear filtering does not fade the picture's border into
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, frame->width, frame->height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
}

} // namespace ui
