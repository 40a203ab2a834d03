#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace media {
class PlayerLayer;
}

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

    void drawContents(cairo_t* cr) const override;

private:
    FrameSource source_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

} // namespace ui
