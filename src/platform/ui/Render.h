#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace ui {

class Image;
class VideoLayer;
class View;

// Draws a view (a window, a screen's view, a cell) and everything on it with Cairo: backgrounds, corners,
// borders, clipping, pictures, text, shape and text layers and the player's last frame. The view's own
// bounds become the picture; its layout and display passes run first. Scale 0 means the screen's scale.
std::shared_ptr<Image> renderImage(View& view, double scale = 0);

// A drawing split at its video layer, so that a screen host can put each new picture in between the two parts
// without drawing the views again: `below` is everything under the picture, `above` everything over it
// (transparent elsewhere). When the views hold no video layer, or the picture cannot be put in afterwards (two
// of them, a transparent or masked ancestor, a turned layer, a clip that is no rectangle), `below` is the whole
// drawing and `video` is empty; `picture` then tells whether it shows a video all the same.
struct LayeredRender {
    std::shared_ptr<Image> below;
    std::shared_ptr<Image> above;
    std::shared_ptr<const VideoLayer> video;
    bool picture = false;
    Rect videoBounds; // the video layer's bounds, in pixels of the images
    Rect videoClip;   // the part of them that shows, in pixels
};
LayeredRender renderLayered(View& view, double scale = 0);

// As renderImage, written as a PNG file (folders made as needed); false when it cannot be written.
bool render(View& view, const std::string& pngPath, double scale = 0);

} // namespace ui
