/*
 * Holds one reference to the newest decoded picture behind a mutex; each publish from the current
 * generation replaces it, and readers take RGBA copies or scaled screen pixels. beginGeneration
 * drops the picture and moves the counter on, so publishes still arriving from an earlier item are
 * refused. The serial counts accepted pictures, so readers can skip repeated work. A second mutex
 * serialises conversion and scaling, so publish never waits for them.
 */
#include "platform/media/FrameSlot.h"

#include <atomic>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {
// Counts accepted publishes across every slot in the process.
std::atomic<uint64_t> publishedAnywhere{0};
}

uint64_t FrameSlot::publishedCount() {
    return publishedAnywhere.load(std::memory_order_relaxed);
}

FrameSlot::~FrameSlot() {
    av_frame_free(&frame_);
    av_frame_free(&drawing_);
    sws_freeContext(sws_);
}

uint64_t FrameSlot::beginGeneration() {
    AVFrame* old = nullptr;
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // Pre-increment: the first generation handed out is 1.
        generation = ++generation_;
        old = frame_;
        frame_ = nullptr;
    }
    // Freed after unlocking, so the lock covers only the pointer swap.
    av_frame_free(&old);
    return generation;
}

void FrameSlot::publish(uint64_t generation, const AVFrame* frame, double time) {
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    // The new reference is taken before locking, keeping the locked part to a swap.
    AVFrame* ref = av_frame_clone(frame);
    if (!ref)
        return;
    {
        std::lock_guard lock(mutex_);
        if (generation == generation_) {
            // After the swap, ref holds the replaced picture, which is freed outside the lock.
            std::swap(ref, frame_);
            ++serial_;
            time_ = time;
            publishedAnywhere.fetch_add(1, std::memory_order_relaxed);
        }
    }
    av_frame_free(&ref); // the replaced picture, or the refused one
}

bool FrameSlot::hasFrame() const {
    std::lock_guard lock(mutex_);
    return frame_ != nullptr;
}

double FrameSlot::latestTime() const {
    std::lock_guard lock(mutex_);
    return time_;
}

uint64_t FrameSlot::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

std::optional<VideoFrame> FrameSlot::latest() {
    AVFrame* frame = nullptr;
    uint64_t serial;
    {
        std::lock_guard lock(mutex_);
        if (!frame_)
            return std::nullopt;
        // A new reference taken under the lock keeps this picture alive even if a publish replaces
        // frame_ right after.
        frame = av_frame_clone(frame_);
        serial = serial_;
    }
    if (!frame)
        return std::nullopt;

    std::lock_guard lock(convertMutex_);
    // Converts only when the serial moved or nothing is cached: two calls while the serial stays 7
    // convert once.
    if (converted_.serial != serial || converted_.empty()) {
        int w = frame->width, h = frame->height;
        // Same size in and out; only the pixel format changes to RGBA.
        sws_ = sws_getCachedContext(sws_, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGBA, SWS_POINT, nullptr,
                                    nullptr, nullptr);
        if (!sws_) {
            av_frame_free(&frame);
            return std::nullopt;
        }
        VideoFrame out;
        out.width = w;
        out.height = h;
        out.serial = serial;
        out.rgba.assign(size_t(w) * size_t(h) * 4, 0);
        uint8_t* dst[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        // Tightly packed rows: a width of 640 gives 2560 bytes per row.
        int dstStride[4] = {w * 4, 0, 0, 0};
        // A conversion that yields fewer than h rows returns nothing and leaves the cached picture
        // untouched.
        if (sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride) != h) {
            av_frame_free(&frame);
            return std::nullopt;
        }
        converted_ = std::move(out);
    }
    av_frame_free(&frame);
    // Returns a copy of the cached picture, taken while convertMutex_ is still held.
    return converted_;
}

} // namespace media

namespace media {

std::optional<FrameSlot::PictureInfo> FrameSlot::info() const {
    std::lock_guard lock(mutex_);
    if (!frame_)
        return std::nullopt;
    return PictureInfo{frame_->width, frame_->height, serial_};
}

uint64_t FrameSlot::drawScaled(uint8_t* dst, int dstStride, int dstWidth, int dstHeight) {
    std::lock_guard convert(convertMutex_);
    // Allocated once, on the first draw, and reused after that.
    if (!drawing_ && !(drawing_ = av_frame_alloc()))
        return 0;
    uint64_t serial;
    {
        std::lock_guard lock(mutex_);
        // Only taking the reference happens under mutex_; scaling runs outside it, while
        // convertMutex_ covers drawing_ and scaler_ for the whole call.
        if (!frame_ || av_frame_ref(drawing_, frame_) < 0)
            return 0;
        serial = serial_;
    }
    bool drawn = scaler_.scale(drawing_->data, drawing_->linesize, drawing_->format, drawing_->width, drawing_->height,
                               dst, dstStride, dstWidth, dstHeight);
    av_frame_unref(drawing_);
    // Zero can signal failure because accepted pictures get serials from 1 upward.
    return drawn ? serial : 0;
}

} // namespace media
