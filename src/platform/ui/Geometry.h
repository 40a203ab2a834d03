/*
 * Value types for 2D geometry: points, sizes, insets, rectangles and affine transforms, all
 * aggregates compared member by member. Rect keeps a raw origin and size that may be negative. Its
 * min/max accessors normalise, while x(), y(), width() and height() return the stored fields.
 * Transform maps row vectors, so concat(o) applies this transform first and then o. Mapping a Rect
 * gives the axis-aligned box around its four mapped corners.
 */
#pragma once

#include <algorithm>
#include <cmath>

// Plain geometry values in points. Origin top-left, y grows downwards, as on the phone.
namespace ui {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    friend bool operator==(const Rect&, const Rect&) = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Normalises negative sizes: origin.x=10 with width -4 gives minX 6 and maxX 10.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    // Uses the raw fields, which still gives the true centre when the width is negative.
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    // True for negative sizes, even though the min/max accessors treat such a rect as a valid
    // span.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open on the far edges, so two rows that touch never both claim a point.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Strict comparisons mean rects that only share an edge do not intersect; [0,10) and [10,20)
    // do not overlap.
    bool intersects(const Rect& o) const {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // With no overlap this returns a default rect at the origin with zero size, not a
        // zero-size rect where the two touch.
        if (x1 <= x0 || y1 <= y0)
            return {};
        // The result is always normalised, with a non-negative size.
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect inset(const EdgeInsets& in) const {
        // Insets larger than the size give a negative width or height; nothing here clamps them.
        return {origin.x + in.left, origin.y + in.top, size.width - in.left - in.right,
                size.height - in.top - in.bottom};
    }
    // dx and dy are taken off both sides, so the width shrinks by 2*dx.
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
};

// An affine transform [a b 0; c d 0; tx ty 1] applied to row vectors, as on the phone.
struct Transform {
    // A point maps as x' = a*x + c*y + tx and y' = b*x + d*y + ty.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const Transform&, const Transform&) = default;

    static Transform identity() { return {}; }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // The angle is in radians. With y pointing down, a positive angle turns the x axis toward +y,
    // which is clockwise on screen; at pi/2, (1,0) maps to (0,1).
    static Transform rotation(double angle) {
        double cs = std::cos(angle), sn = std::sin(angle);
        return {cs, sn, -sn, cs, 0, 0};
    }
    bool isIdentity() const { return *this == Transform{}; }

    // this, then o.
    Transform concat(const Transform& o) const {
        // translation(5,0).concat(scale(2,2)) moves first and then scales, so (0,0) maps to
        // (10,0).
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Transform inverted() const {
        double det = a * d - b * c;
        // A singular transform has no inverse, so it is returned unchanged.
        if (det == 0)
            return *this;
        // Inverts the linear part first; the translation is then minus the old translation run
        // through that inverse.
        Transform r{d / det, -b / det, -c / det, a / det, 0, 0};
        r.tx = -(tx * r.a + ty * r.c);
        r.ty = -(tx * r.b + ty * r.d);
        return r;
    }
    // Bounding box of a transformed rectangle.
    Rect apply(const Rect& r) const {
        Point p[4] = {apply(r.origin), apply(Point{r.maxX(), r.minY()}), apply(Point{r.minX(), r.maxY()}),
                      apply(Point{r.maxX(), r.maxY()})};
        // The box starts at the first mapped corner and grows to take in the other three.
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

} // namespace ui
