#pragma once

#include "platform/ui/Geometry.h"

#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

// A vector outline made of lines and arcs, kept as the list of its pieces so tests can read what was built.
class Path {
public:
    enum class Kind { MoveTo, LineTo, Arc, Close };
    struct Element {
        Kind kind;
        Point point;       // MoveTo, LineTo; the centre for Arc
        double radius = 0; // Arc
        double startAngle = 0, endAngle = 0;
        bool clockwise = true; // on screen, with y growing downwards
        friend bool operator==(const Element&, const Element&) = default;
    };

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    static Path oval(const Rect& r);
    static Path arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    void moveTo(Point p);
    void lineTo(Point p);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // Smallest rectangle holding every point the outline passes (arcs included).
    Rect bounds() const;
    // Length of the outline, as drawn (arcs by their radius and sweep).
    double length() const;

    // Appends the outline to cr's current path.
    void addTo(cairo_t* cr) const;
    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> elements_;
};

} // namespace ui
