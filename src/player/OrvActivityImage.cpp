/*
 * Gives each constructed view the same three-frame cycle, set to repeat.
 */
#include "player/OrvActivityImage.h"

OrvActivityImage::OrvActivityImage() { setUpFrames(); }

OrvActivityImage::OrvActivityImage(const ui::Rect& frame) : ui::ImageView(frame) { setUpFrames(); }

void OrvActivityImage::setUpFrames() {
    std::vector<std::shared_ptr<ui::Image>> frames;
    // A picture that cannot be found is skipped, so fewer frames share the same 0.6-second cycle.
    for (const char* name : {"activityImage_1", "activityImage_2", "activityImage_3"})
        if (auto image = ui::Image::named(name))
            frames.push_back(std::move(image));
    setAnimationImages(std::move(frames));
    setAnimationDuration(kCycleDuration);
    setAnimationRepeatCount(0);
}
