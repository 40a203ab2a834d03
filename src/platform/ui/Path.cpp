/*
 * Records the pieces of an outline as Element values and replays them into Cairo; the shape
 * helpers build rectangles, rounded rectangles and circles from moveTo, lineTo, addArc and close.
 * Arcs are stored with their angles and direction, and sweep() turns those into the angle that is
 * actually drawn, so addTo, bounds and length all treat arcs the same way.
 */
#include "platform/ui/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The swept angle of an arc drawn from start to end in the given direction, in [0, 2π] (a full turn stays one).
double sweep(const Path::Element& e) {
    double d = e.clockwise ? e.endAngle - e.startAngle : e.startAngle - e.endAngle;
    if (d == 0)
        return 0;
    double full = 2 * M_PI;
    if (std::abs(d) >= full)
        return full;
    // A negative difference is folded into a positive turn: clockwise from 0 to -π/2 gives -π/2,
    // which is drawn as 3π/2.
    return std::fmod(d + full, full);
}
} // namespace

Path Path::rect(const Rect& r) {
    Path p;
    p.moveTo(r.origin);
    p.lineTo({r.maxX(), r.minY()});
    p.lineTo({r.maxX(), r.maxY()});
    p.lineTo({r.minX(), r.maxY()});
    p.close();
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
    // The radius is capped at half the shorter side: a 40×20 rectangle with radius 15 gets 10, so
    // its short ends become half circles.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    // A zero or negative radius falls back to square corners.
    if (radius <= 0)
        return rect(r);
    Path p;
    p.moveTo({r.minX() + radius, r.minY()});
    p.lineTo({r.maxX() - radius, r.minY()});
    // Each corner turns a quarter clockwise on screen, starting on the top edge heading right.
    p.addArc({r.maxX() - radius, r.minY() + radius}, radius, -M_PI / 2, 0, true);
    p.lineTo({r.maxX(), r.maxY() - radius});
    p.addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, M_PI / 2, true);
    p.lineTo({r.minX() + radius, r.maxY()});
    p.addArc({r.minX() + radius, r.maxY() - radius}, radius, M_PI / 2, M_PI, true);
    p.lineTo({r.minX(), r.minY() + radius});
    p.addArc({r.minX() + radius, r.minY() + radius}, radius, M_PI, 3 * M_PI / 2, true);
    p.close();
    return p;
}

Path Path::oval(const Rect& r) {
    // Circles only; ovals are not needed by any screen and would need a scaled arc.
    Path p;
    double radius = std::min(r.width(), r.height()) / 2;
    // From -π/2 to 3π/2 the difference is a full turn, so the circle starts and ends at the top.
    p.addArc(r.center(), radius, -M_PI / 2, 3 * M_PI / 2, true);
    p.close();
    return p;
}

Path Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Path p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({Kind::MoveTo, p});
}
void Path::lineTo(Point p) {
    elements_.push_back({Kind::LineTo, p});
}
void Path::close() {
    elements_.push_back({Kind::Close, {}});
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Element e{Kind::Arc, center};
    e.radius = radius;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    elements_.push_back(e);
}

void Path::addTo(cairo_t* cr) const {
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Kind::MoveTo:
            cairo_move_to(cr, e.point.x, e.point.y);
            break;
        case Kind::LineTo:
            cairo_line_to(cr, e.point.x, e.point.y);
            break;
        case Kind::Arc: {
            double s = sweep(e);
            if (s == 0) {
                // A zero sweep still moves the pen to the arc's start, and draws nothing.
                cairo_move_to(cr, e.point.x + e.radius * std::cos(e.startAngle),
                              e.point.y + e.radius * std::sin(e.startAngle));
                break;
            }
            // The end angle is taken from the sweep rather than endAngle, so the direction and any
            // full turn are drawn as sweep() decided.
            if (e.clockwise)
                cairo_arc(cr, e.point.x, e.point.y, e.radius, e.startAngle, e.startAngle + s);
            else
                cairo_arc_negative(cr, e.point.x, e.point.y, e.radius, e.startAngle, e.startAngle - s);
            break;
        }
        case Kind::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

Rect Path::bounds() const {
    if (elements_.empty())
        return {};
    // An unbounded recording surface only holds the path; nothing is drawn on it.
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(s);
    addTo(cr);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // The corner extents become origin and size: (2, 3) to (12, 8) gives {2, 3, 10, 5}.
    return {x0, y0, x1 - x0, y1 - y0};
}

double Path::length() const {
    double total = 0;
    Point current{}, start{};
    // Without a current point, the first piece sets where Close returns to instead of adding a
    // line.
    bool hasCurrent = false;
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Kind::MoveTo:
            current = start = e.point;
            hasCurrent = true;
            break;
        case Kind::LineTo:
            if (hasCurrent)
                total += std::hypot(e.point.x - current.x, e.point.y - current.y);
            else
                start = e.point;
            current = e.point;
            hasCurrent = true;
            break;
        case Kind::Arc: {
            double s = sweep(e);
            // The straight run from the current point to the arc's start is counted, because Cairo
            // joins them with a line.
            Point from{e.point.x + e.radius * std::cos(e.startAngle), e.point.y + e.radius * std::sin(e.startAngle)};
            if (hasCurrent)
                total += std::hypot(from.x - current.x, from.y - current.y);
            else
                start = from;
            double endA = e.clockwise ? e.startAngle + s : e.startAngle - s;
            // An arc adds radius × sweep: radius 10 over π/2 adds about 15.7.
            total += e.radius * s;
            current = {e.point.x + e.radius * std::cos(endA), e.point.y + e.radius * std::sin(endA)};
            hasCurrent = true;
            break;
        }
        case Kind::Close:
            // Close adds the line back to the subpath's start, so a 10×5 rect() path totals
            // 10+5+10+5 = 30.
            total += std::hypot(start.x - current.x, start.y - current.y);
            current = start;
            break;
        }
    }
    return total;
}

} // namespace ui
