#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace media {
class PictureScaler;
class PlayerLayer;
} // namespace media

namespace ui {

// One decoded picture of a video in 8-bit RGBA rows.
struct VideoFrame {
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row
    std::vector<uint8_t> rgba;
};

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// Shows the last frame a player decoded. The player side hands frames in through the source callback, which
// the layer asks each time it is drawn, so the layer never holds the player alive.
class VideoLayer : public Layer {
public:
    using FrameSource = std::function<std::shared_ptr<const VideoFrame>()>;

    void setFrameSource(FrameSource source) {
        source_ = std::move(source);
        playerLayer_.reset();
        DisplayRevision::bump();
    }
    // Shows the newest picture a media player layer holds (kept weakly: a freed player shows nothing).
    void showPlayerLayer(const std::shared_ptr<media::PlayerLayer>& playerLayer);
    bool hasFrameSource() const { return static_cast<bool>(source_); }
    std::shared_ptr<const VideoFrame> currentFrame() const { return source_ ? source_() : nullptr; }
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity g) {
        gravity_ = g;
        DisplayRevision::bump();
    }
    // Where a frame of the given size lands in the layer's bounds.
    Rect videoRect(Size frameSize) const;
    // Where a frame of the given size lands in an area standing for the bounds (a screen's pixels).
    Rect videoRectIn(const Rect& area, Size frameSize) const;

    // The newest picture's size, and its serial when the source counts its pictures (0 when it does not).
    struct FrameInfo {
        int width = 0;
        int height = 0;
        uint64_t serial = 0;
    };
    std::optional<FrameInfo> frameInfo() const;
    // Scales the newest picture into width x height native-endian xRGB words at dst, straight from the decoder's
    // format when the picture comes from a media player layer. A screen host puts it between the views under
    // the video and those over it without drawing them again. False when there is no picture.
    bool drawFrameScaled(uint8_t* dst, int dstStride, int width, int height) const;

    void drawContents(cairo_t* cr) const override;

private:
    FrameSource source_;
    std::weak_ptr<media::PlayerLayer> playerLayer_;
    mutable std::shared_ptr<media::PictureScaler> scaler_; // for sources that hand out RGBA
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

} // namespace ui
