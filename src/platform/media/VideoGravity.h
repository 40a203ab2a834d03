#pragma once

namespace media {

// How a picture is fitted into the layer's bounds.
enum class VideoGravity {
    ResizeAspect,     // fit: the whole picture, aspect kept, bars where it does not fill
    ResizeAspectFill, // fill: the bounds covered, aspect kept, the overflow cropped
    Resize,           // stretch: the picture scaled to the bounds exactly
};

struct VideoRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const VideoRect&) const = default;
};

// Where a picture of frameWidth x frameHeight lands inside bounds of boundsWidth x boundsHeight (origin at the
// bounds' top-left). For fill the rectangle is larger than the bounds and centred; the caller clips to them.
VideoRect videoRect(VideoGravity gravity, double frameWidth, double frameHeight, double boundsWidth,
                    double boundsHeight);

} // namespace media
