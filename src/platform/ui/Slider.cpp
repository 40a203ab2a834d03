/*
 * A slider control that maps a horizontal touch to a value between min_ and max_ and draws its
 * track and thumb. Each touch phase goes through track(), which sets the value from the touch's x
 * and then decides whether to send value-changed. valueAt and thumbRect are inverse mappings over
 * the same track: the bounds width less one thumb width.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/Drawing.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

Slider::Slider() = default;

Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double v) {
    // The upper bound is at least min_, so std::clamp always gets lo <= hi.
    v = std::clamp(v, min_, std::max(min_, max_));
    if (v == value_)
        return;
    value_ = v;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // Raising the minimum past the maximum drags the maximum along. Re-clamping then keeps value_
    // in range.
    max_ = std::max(max_, v);
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    min_ = std::min(min_, v);
    setValue(value_);
}

double Slider::valueAt(Point p) const {
    double track = bounds().width() - kThumbSize;
    if (track <= 0 || max_ <= min_)
        return min_;
    // The thumb's centre moves from kThumbSize/2 to width-kThumbSize/2. For example, at width 228
    // the track is 200, and x = 114 gives t = 0.5, which is value 0.5 on 0 to 1.
    double t = std::clamp((p.x - bounds().x() - kThumbSize / 2) / track, 0.0, 1.0);
    return min_ + t * (max_ - min_);
}

Rect Slider::thumbRect() const {
    Rect b = bounds();
    // A zero range puts the thumb at the left end.
    double t = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    double x = b.x() + t * std::max(0.0, b.width() - kThumbSize);
    return {x, b.midY() - kThumbSize / 2, kThumbSize, kThumbSize};
}

void Slider::track(const Touch& touch, bool final) {
    double before = value_;
    setValue(valueAt(touch.locationIn(this)));
    // A continuous slider sends only when the value moved. Otherwise it sends once, on the lift,
    // even if the value is unchanged.
    if (isContinuous ? value_ != before : final)
        sendActionsForControlEvents(ValueChanged);
}

bool Slider::beginTracking(const Touch& touch) {
    track(touch, false);
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    track(touch, false);
    return true;
}

void Slider::endTracking(const Touch& touch) {
    track(touch, true);
}

void Slider::draw(cairo_t* cr, const Rect&) {
    Rect b = bounds();
    Rect thumb = thumbRect();
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The minimum tint runs from the left end to the thumb's centre, and the maximum tint runs
    // from there to the right end.
    setSourceColor(cr, minimumTrackTintColor);
    cairo_move_to(cr, b.x() + 2, b.midY());
    cairo_line_to(cr, thumb.midX(), b.midY());
    cairo_stroke(cr);
    setSourceColor(cr, maximumTrackTintColor);
    cairo_move_to(cr, thumb.midX(), b.midY());
    cairo_line_to(cr, b.maxX() - 2, b.midY());
    cairo_stroke(cr);
    cairo_arc(cr, thumb.midX(), thumb.midY(), kThumbSize / 2 - 1, 0, 2 * 3.141592653589793);
    setSourceColor(cr, thumbTintColor);
    // The circle is kept after filling, so it also gets a faint 0.5-point outline.
    cairo_fill_preserve(cr);
    setSourceColor(cr, Color::white(0, 0.15));
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

} // namespace ui
