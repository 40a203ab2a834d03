/*
 * Draws a filled and stroked path with cairo, and stroke changes that report old and new values.
 * drawContents builds the path once, fills it whole, then can cut it down to the stretch between
 * strokeStart and strokeEnd before stroking. trimPath does that cut in two passes over a flattened
 * copy of the path: the first measures the full length, and the second walks it again and keeps
 * only the segments, or parts of segments, that fall inside the range.
 */
#include "platform/ui/ShapeLayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

void ShapeLayer::setStrokeStart(double v) {
    // An unchanged value returns early, so willChange is never reported for a no-op.
    if (v == strokeStart_)
        return;
    // willChange gets the old and new value before the field changes.
    willChange("strokeStart", strokeStart_, v);
    strokeStart_ = v;
}

void ShapeLayer::setStrokeEnd(double v) {
    if (v == strokeEnd_)
        return;
    willChange("strokeEnd", strokeEnd_, v);
    strokeEnd_ = v;
}

namespace {
void setColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Replaces cr's current path by the stretch of it between the fractions from and to of its length.
void trimPath(cairo_t* cr, double fromFraction, double toFraction) {
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    double total = 0;
    {
        double px = 0, py = 0, qx = 0, qy = 0;
        // Each record spans header.length entries, so stepping by it moves from one command to the
        // next. The point sits in d[1].
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            cairo_path_data_t* d = &flat->data[i];
            if (d->header.type == CAIRO_PATH_MOVE_TO) {
                px = qx = d[1].point.x;
                py = qy = d[1].point.y;
            } else if (d->header.type == CAIRO_PATH_LINE_TO) {
                total += std::hypot(d[1].point.x - px, d[1].point.y - py);
                px = d[1].point.x;
                py = d[1].point.y;
            } else if (d->header.type == CAIRO_PATH_CLOSE_PATH) {
                // A close adds the edge back to the subpath's start, so closed outlines count
                // their last side.
                total += std::hypot(qx - px, qy - py);
                px = qx;
                py = qy;
            }
        }
    }
    // The fractions become distances along the outline. For example, a closed 10×10 square has
    // total 40, and the range 0.25 to 0.75 becomes 10 to 30.
    double from = fromFraction * total, to = toFraction * total;
    double walked = 0;
    double cx = 0, cy = 0, sx = 0, sy = 0;
    bool penDown = false;
    // Cuts one straight piece to the [from, to] window, with walked keeping the running distance.
    // In the square example, the first side (0 to 10) is skipped. The second side (10 to 20)
    // starts with a move_to. The third side (20 to 30) carries on without one, because the pen is
    // still down. The close side (30 to 40) is skipped.
    auto segment = [&](double x0, double y0, double x1, double y1) {
        double len = std::hypot(x1 - x0, y1 - y0);
        double a = walked, b = walked + len;
        walked = b;
        if (len <= 0 || b <= from || a >= to) {
            penDown = false;
            return;
        }
        // t0 and t1 are where the window cuts this piece, as fractions of its length, held within
        // 0 to 1.
        double t0 = std::max(0.0, (from - a) / len), t1 = std::min(1.0, (to - a) / len);
        double px = x0 + (x1 - x0) * t0, py = y0 + (y1 - y0) * t0;
        // A new stroke starts only where the kept stretch begins mid-piece or follows a gap, so
        // joined pieces stay one stroke.
        if (!penDown || t0 > 0)
            cairo_move_to(cr, px, py);
        cairo_line_to(cr, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1);
        // The pen stays down only if this piece was kept to its very end.
        penDown = t1 >= 1.0;
    };
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        cairo_path_data_t* d = &flat->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            cx = sx = d[1].point.x;
            cy = sy = d[1].point.y;
            // A new subpath never joins the one before it.
            penDown = false;
            break;
        case CAIRO_PATH_LINE_TO:
            segment(cx, cy, d[1].point.x, d[1].point.y);
            cx = d[1].point.x;
            cy = d[1].point.y;
            break;
        case CAIRO_PATH_CLOSE_PATH:
            segment(cx, cy, sx, sy);
            cx = sx;
            cy = sy;
            break;
        case CAIRO_PATH_CURVE_TO: // not produced by a flat copy
            break;
        }
    }
    // The flat copy belongs to the caller and is freed here.
    cairo_path_destroy(flat);
}
} // namespace

void ShapeLayer::drawContents(cairo_t* cr) const {
    if (path_.isEmpty())
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    path_.addTo(cr);
    // fill_preserve keeps the full path, so the stroke below can still use or trim it.
    if (!fillColor_.isClear()) {
        setColor(cr, fillColor_);
        cairo_fill_preserve(cr);
    }
    // Values are clamped so that out-of-range settings still draw. An empty or reversed range
    // strokes nothing.
    double start = std::clamp(strokeStart_, 0.0, 1.0), end = std::clamp(strokeEnd_, 0.0, 1.0);
    if (!strokeColor_.isClear() && lineWidth_ > 0 && end > start) {
        // Trimming is skipped for the full range, so the original path and its joins are stroked
        // as they are.
        if (start > 0 || end < 1)
            trimPath(cr, start, end);
        setColor(cr, strokeColor_);
        cairo_set_line_width(cr, lineWidth_);
        cairo_set_line_cap(cr, lineCap_ == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : lineCap_ == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
    }
    // cairo_save does not save the path, so it is cleared here so the caller's context does not
    // inherit it.
    cairo_new_path(cr);
    cairo_restore(cr);
}

} // namespace ui
