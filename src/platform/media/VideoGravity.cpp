/*
 * Computes where a picture lands. Empty bounds give an empty rect, while stretch or an unknown
 * frame size gives the whole bounds. Fit and fill scale by the smaller or the larger ratio, then
 * centre the result.
 */
#include "platform/media/VideoGravity.h"

#include <algorithm>

namespace media {

VideoRect videoRect(VideoGravity gravity, double frameWidth, double frameHeight, double boundsWidth,
                    double boundsHeight) {
    if (boundsWidth <= 0 || boundsHeight <= 0)
        return {};
    if (gravity == VideoGravity::Resize || frameWidth <= 0 || frameHeight <= 0)
        return {0, 0, boundsWidth, boundsHeight};
    double sx = boundsWidth / frameWidth;
    double sy = boundsHeight / frameHeight;
    double scale = gravity == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    double w = frameWidth * scale;
    double h = frameHeight * scale;
    return {(boundsWidth - w) / 2, (boundsHeight - h) / 2, w, h};
}

} // namespace media
