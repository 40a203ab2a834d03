/*
 * Draws one picture picked at each redraw: the current animation frame while animating, otherwise
 * the highlighted picture when highlighted and set, otherwise the still picture. Animation keeps
 * no frame counter. A repeating timer only asks for redisplay, and displayedImage works out the
 * frame from the time since startAnimating, so the timer's period only sets how often the view
 * redraws. Every setter asks for display, and setImage also marks the intrinsic size stale.
 */
#include "platform/ui/ImageView.h"

#include "platform/rt/Clock.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Drawing.h"

#include <cmath>

namespace ui {

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

// The view is sized to the picture, placed at the origin; with a null picture the frame is left
// untouched.
ImageView::ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_)
        setFrame({{0, 0}, image_->size()});
}

ImageView::~ImageView() = default;

void ImageView::setImage(std::shared_ptr<Image> image) {
    // The same pointer has nothing new to draw or measure.
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
    animationImages_ = std::move(images);
    // An empty list stops a running animation, so displayedImage falls back to the still picture.
    if (animationImages_.empty())
        stopAnimating();
    setNeedsDisplay();
}

double ImageView::cycleDuration() const {
    if (animationDuration_ > 0)
        return animationDuration_;
    // With no duration set, each picture shows for 1/30 s, so 12 pictures give a 0.4 s cycle.
    return animationImages_.size() / 30.0;
}

void ImageView::startAnimating() {
    if (animating_ || animationImages_.empty())
        return;
    animating_ = true;
    animationStart_ = rt::now();
    // Redisplay at each frame change; the timer belongs to the view and goes with it.
    double step = cycleDuration() / static_cast<double>(animationImages_.size());
    // The period is the time one picture stays, floored at 1 ms; a 0.4 s cycle of 12 pictures
    // redraws every 1/30 s.
    frameTimer_ = rt::Timer::create(std::max(step, 0.001), true, [this] {
        // With a repeat count, the animation stops once that many whole cycles have passed: 3
        // repeats of a 0.4 s cycle end after 1.2 s.
        if (animationRepeatCount_ > 0 && rt::now() - animationStart_ >= cycleDuration() * animationRepeatCount_) {
            stopAnimating();
            return;
        }
        setNeedsDisplay();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    // Destroying the timer ends the redraw ticks.
    frameTimer_.reset();
    setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    if (animating_ && !animationImages_.empty()) {
        double cycle = cycleDuration();
        // This is the place within the current cycle as a fraction from 0 to 1: 0.5 s into a 0.4 s
        // cycle gives 0.25, which with 12 pictures picks index 3.
        double t = cycle > 0 ? std::fmod(rt::now() - animationStart_, cycle) / cycle : 0;
        // min keeps the index in range should the product reach the list's size.
        size_t i = std::min(animationImages_.size() - 1, static_cast<size_t>(t * animationImages_.size()));
        return animationImages_[i];
    }
    if (highlighted_ && highlightedImage_)
        return highlightedImage_;
    return image_;
}

Size ImageView::intrinsicContentSize() const {
    auto img = displayedImage();
    // When there is no still picture and no animation is running, the first animation frame still
    // gives a size.
    if (!img && !animationImages_.empty())
        img = animationImages_.front();
    // {-1,-1} means no intrinsic size, and sizeThatFits tests the width for it.
    return img ? img->size() : Size{-1, -1};
}

Size ImageView::sizeThatFits(Size size) const {
    auto s = intrinsicContentSize();
    return s.width < 0 ? View::sizeThatFits(size) : s;
}

void ImageView::draw(cairo_t* cr, const Rect&) {
    // The picture fills the whole bounds according to the content mode; with nothing displayed,
    // nothing is drawn.
    if (auto img = displayedImage())
        drawImage(cr, *img, bounds(), contentMode());
}

} // namespace ui
