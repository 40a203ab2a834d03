/*
 * Cairo helpers for colour sources, rounded-rectangle paths, rectangle fills and image placement.
 * contentRect works out where an image's point size lands inside some bounds for each content
 * mode. drawImage uses that rectangle to scale the image's pixel surface into place, or hands a
 * resizable image drawn with ScaleToFill to the nine-patch routine. fillRect, drawResizable and
 * drawImage wrap their clips, transforms and sources in cairo_save/cairo_restore, so the caller's
 * context comes back unchanged. setSourceColor and addRoundedRect change the context directly, and
 * addRoundedRect only adds to the current path, leaving the fill or stroke to the caller.
 */
#include "platform/ui/Drawing.h"

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

void setSourceColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void addRoundedRect(cairo_t* cr, const Rect& r, double radius) {
    // The radius is limited to half the shorter side so opposite arcs never overlap. For example,
    // a 100x40 rect asked for radius 30 gets 20. A zero radius gives a plain rectangle.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    // Starts a fresh sub-path so the first arc is not joined by a line to a point left by an
    // earlier path.
    cairo_new_sub_path(cr);
    // The corners go top-right, bottom-right, bottom-left, top-left, with angles in radians in
    // y-down space. Cairo joins each arc's end to the next arc's start with a straight edge.
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillRect(cairo_t* cr, const Rect& r, const Color& color) {
    cairo_save(cr);
    // Drops any path the caller left behind so only this rectangle is filled. The restore puts the
    // caller's source colour back.
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    setSourceColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

Rect contentRect(Size s, const Rect& b, ContentMode mode) {
    // A picture with no positive size has no aspect ratio, so it simply takes the whole bounds.
    if (s.width <= 0 || s.height <= 0)
        return b;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.width() / s.width, sy = b.height() / s.height;
        // Take a 200x100 picture in 100x100 bounds: sx=0.5 and sy=1. Fit uses k=0.5, giving 100x50
        // at y offset 25. Fill uses k=1, giving 200x100 at x offset -50, which overflows and is
        // clipped by drawImage.
        double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    }
    case ContentMode::Center:
        // This mode and the ones below keep the picture at its own size and only align it to the
        // centre or to one edge.
        return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Top:
        return {b.midX() - s.width / 2, b.minY(), s.width, s.height};
    case ContentMode::Bottom:
        return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
    case ContentMode::Left:
        return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Right:
        return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
    }
    // Reached only for a ContentMode value the switch does not name.
    return b;
}

namespace {
// Nine patches: corners at their size, edges stretched one way, the middle both ways.
void drawResizable(cairo_t* cr, const Image& image, const Rect& r, double alpha) {
    // sx/sy are the split points in image points and dx/dy the same splits in the destination. For
    // a 30x30 image with insets of 10 drawn into 100x40: sx={0,10,20,30} and dx={0,10,90,100}, so
    // the middle column stretches 10 points to 80.
    const EdgeInsets& in = image.capInsets();
    Size s = image.size();
    // The surface is in pixels, so every source coordinate is multiplied by the image scale k.
    double k = image.scale();
    double sx[4] = {0, in.left, s.width - in.right, s.width};
    double sy[4] = {0, in.top, s.height - in.bottom, s.height};
    double dx[4] = {r.minX(), r.minX() + in.left, r.maxX() - in.right, r.maxX()};
    double dy[4] = {r.minY(), r.minY() + in.top, r.maxY() - in.bottom, r.maxY()};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            double sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            // Skips empty patches, such as zero insets or a destination smaller than the caps.
            // This also avoids dividing by zero in the scale below.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            cairo_save(cr);
            cairo_rectangle(cr, dx[i], dy[j], dw, dh);
            cairo_clip(cr);
            cairo_translate(cr, dx[i], dy[j]);
            // Maps the patch's sw*k by sh*k pixels onto its dw by dh destination points.
            cairo_scale(cr, dw / (sw * k), dh / (sh * k));
            // Each patch samples only its own pixels, so stretching never blends in a neighbour's.
            cairo_surface_t* patch =
                cairo_surface_create_for_rectangle(image.surface(), sx[i] * k, sy[j] * k, sw * k, sh * k);
            cairo_set_source_surface(cr, patch, 0, 0);
            // PAD repeats the patch's own edge pixels, so filtering at its border does not fade
            // into transparency.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint_with_alpha(cr, alpha);
            // The source pattern holds its own reference to the sub-surface, so dropping this one
            // right after painting is enough.
            cairo_surface_destroy(patch);
            cairo_restore(cr);
        }
    }
}
} // namespace

void drawImage(cairo_t* cr, const Image& image, const Rect& bounds, ContentMode mode, double alpha) {
    // The nine-patch path is used only for ScaleToFill. Under any other mode a resizable image is
    // drawn as an ordinary picture.
    if (image.isResizable() && mode == ContentMode::ScaleToFill) {
        drawResizable(cr, image, bounds, alpha);
        return;
    }
    Rect r = contentRect(image.size(), bounds, mode);
    // Nothing to draw when the target rect is empty, for example zero-width bounds under
    // ScaleToFill.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    cairo_save(cr);
    // Only aspect fill is clipped to the bounds here. Its rect usually overflows them, while the
    // fixed-size modes are left unclipped.
    if (mode == ContentMode::ScaleAspectFill) {
        cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
        cairo_clip(cr);
    }
    cairo_translate(cr, r.x(), r.y());
    // Maps pixels to the points of r. A 100x50-point image at scale 2 has 200x100 pixels, so drawn
    // into a 50x25 rect it scales by 0.25.
    cairo_scale(cr, r.width() / image.pixelWidth(), r.height() / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Clips to the image's own pixel area so the PAD extension does not smear edge pixels across
    // the rest of the clip.
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

} // namespace ui
