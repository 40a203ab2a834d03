/*
 * Implements the spinner as a view that draws twelve spokes of rising opacity and, while
 * animating, carries an endless linear rotation on its layer under the key "spin". animating_
 * guards start and stop so neither repeats the layer work, and hidesWhenStopped_ decides
 * visibility whenever the indicator is not animating.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/ui/Drawing.h"

#include <cairo.h>

#include <cmath>

namespace ui {

namespace {
Color defaultColor(ActivityIndicatorStyle s) {
    return s == ActivityIndicatorStyle::Gray ? Color::gray() : Color::white();
}
} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : style_(style), color_(defaultColor(style)) {
    // Starts hidden because it starts stopped with hidesWhenStopped_ true, and sized to its
    // style's intrinsic size.
    setUserInteractionEnabled(false);
    setHidden(true);
    Size s = intrinsicContentSize();
    setFrame({0, 0, s.width, s.height});
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    color_ = defaultColor(s);
    // Styles differ in size, so the intrinsic size is invalidated; any custom colour is replaced
    // by the new style's default.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const Color& c) {
    color_ = c;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    // While animating the view stays visible; the setting takes effect at the next stop.
    if (!animating_)
        setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_)
        return;
    animating_ = true;
    setHidden(false);
    // One full turn (2π) per second, repeated forever with linear timing so the speed stays even
    // across each wrap.
    auto spin = Animation::basic("transform.rotation", 0.0, 2 * M_PI, 1.0);
    spin.repeatCount = Animation::kRepeatForever;
    spin.timing = TimingFunction::Linear;
    layer()->addAnimation(spin, "spin");
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    layer()->removeAnimation("spin");
    if (hidesWhenStopped_)
        setHidden(true);
}

Size ActivityIndicatorView::intrinsicContentSize() const {
    // 37 points for WhiteLarge, 20 for White and Gray.
    double side = style_ == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    return {side, side};
}

void ActivityIndicatorView::draw(cairo_t* cr, const Rect&) {
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    cairo_set_line_width(cr, r * 0.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        // Spoke i sits at i × 30°, starting straight up (−90° with y pointing down); i = 3 gives
        // 0°, pointing right.
        double a = i * M_PI / 6 - M_PI / 2;
        // Alpha runs from 25% of the colour's own alpha at spoke 0 to 100% at spoke 11, in equal
        // steps.
        setSourceColor(cr, color_.withAlpha(color_.a * (0.25 + 0.75 * i / 11.0)));
        // Each spoke spans 45% to 90% of the radius, with a stroke 20% of the radius wide.
        cairo_move_to(cr, b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45);
        cairo_line_to(cr, b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
        cairo_stroke(cr);
    }
}

} // namespace ui
