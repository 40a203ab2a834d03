#pragma once

#include <memory>
#include <string>

namespace ui {

class Image;
class View;

// Draws a view (a window, a screen's view, a cell) and everything on it with Cairo: backgrounds, corners,
// borders, clipping, pictures, text, shape and text layers and the player's last frame. The view's own
// bounds become the picture; its layout and display passes run first. Scale 0 means the screen's scale.
std::shared_ptr<Image> renderImage(View& view, double scale = 0);
// As renderImage, written as a PNG file (folders made as needed); false when it cannot be written.
bool render(View& view, const std::string& pngPath, double scale = 0);

} // namespace ui
