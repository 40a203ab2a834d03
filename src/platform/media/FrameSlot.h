#pragma once

#include "platform/media/PictureScaler.h"
#include "platform/media/VideoFrame.h"

#include <cstdint>
#include <mutex>
#include <optional>

struct AVFrame;
struct SwsContext;

namespace media {

// The newest decoded picture of a player, shared between its decoding thread (which publishes) and whoever
// draws (which reads). Pictures stay in the decoder's format and are turned into RGBA only when asked for, so
// a stream that nobody looks at costs no conversion.
class FrameSlot {
public:
    FrameSlot() = default;
    ~FrameSlot();
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    // A new item takes over: the old picture goes, and only the returned generation may publish from now on.
    uint64_t beginGeneration();

    // Any thread. Keeps a reference to frame when generation is still the current one; `time` is where the
    // picture stands on its stream's time line, in seconds.
    void publish(uint64_t generation, const AVFrame* frame, double time = 0);

    // The newest picture in RGBA, or nothing before the first one.
    std::optional<VideoFrame> latest();
    // The newest picture's size and serial without converting it; nothing before the first one.
    struct PictureInfo {
        int width = 0;
        int height = 0;
        uint64_t serial = 0;
    };
    std::optional<PictureInfo> info() const;
    // Scales the newest picture straight from the decoder's format into dstWidth x dstHeight native-endian xRGB
    // words at dst (a screen's own pixels); its serial, or 0 when there is none.
    uint64_t drawScaled(uint8_t* dst, int dstStride, int dstWidth, int dstHeight);
    bool hasFrame() const;
    uint64_t serial() const;
    // The stream time of the newest picture.
    double latestTime() const;
    // Pictures published by every slot so far: a screen host draws again when it moves.
    static uint64_t publishedCount();

private:
    mutable std::mutex mutex_;
    uint64_t generation_ = 0;
    AVFrame* frame_ = nullptr;
    uint64_t serial_ = 0;
    double time_ = 0;

    std::mutex convertMutex_; // conversion happens outside mutex_ so publishing never waits for it
    SwsContext* sws_ = nullptr;
    VideoFrame converted_;
    AVFrame* drawing_ = nullptr; // holds the picture being scaled, reused so drawing allocates no frame
    PictureScaler scaler_;
};

} // namespace media
