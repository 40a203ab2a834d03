/*
 * Builds a 1 x 1 solid image of a colour at scale 1.0.
 */
#include "mine/ImageCustom.h"

#include "platform/ui/Image.h"

std::shared_ptr<ui::Image> ImageCustom::imageWithColor(const ui::Color& color) {
    return ui::Image::solid(color, {1, 1}, 1.0);
}
