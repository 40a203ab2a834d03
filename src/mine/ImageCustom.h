#pragma once

#include "platform/ui/Color.h"

#include <memory>

namespace ui {
class Image;
}

// Small pictures made in code rather than taken from the bundle.
class ImageCustom {
public:
    // A 1 x 1 picture (scale 1) of the colour: the face of a button that only needs its borders.
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color);
};
