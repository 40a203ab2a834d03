#pragma once

#include "platform/ui/ImageView.h"

#include <memory>

// The loading animation of the play screen and the player view: three pictures in a 0.6-second cycle, repeated
// while it animates. It has no still picture, so it shows nothing once stopped.
class OrvActivityImage : public ui::ImageView {
public:
    static constexpr double kCycleDuration = 0.6;

    OrvActivityImage();
    explicit OrvActivityImage(const ui::Rect& frame);
    static std::shared_ptr<OrvActivityImage> create() { return std::make_shared<OrvActivityImage>(); }

private:
    void setUpFrames();
};
