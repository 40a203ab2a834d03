#pragma once

#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"

namespace ui {

enum class LineCap { Butt, Round, Square };

// A layer that fills and strokes a path (rings, arrows, triangles). Only the part of the outline between
// strokeStart and strokeEnd (fractions of its length) is stroked.
class ShapeLayer : public Layer {
public:
    const Path& path() const { return path_; }
    void setPath(Path p) {
        path_ = std::move(p);
        DisplayRevision::bump();
    }
    Color fillColor() const { return fillColor_; }
    void setFillColor(const Color& c) {
        fillColor_ = c;
        DisplayRevision::bump();
    }
    Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(const Color& c) {
        strokeColor_ = c;
        DisplayRevision::bump();
    }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) {
        lineWidth_ = w;
        DisplayRevision::bump();
    }
    LineCap lineCap() const { return lineCap_; }
    void setLineCap(LineCap cap) {
        lineCap_ = cap;
        DisplayRevision::bump();
    }
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double v);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double v);

    void drawContents(cairo_t* cr) const override;

private:
    Path path_;
    Color fillColor_ = Color::black();
    Color strokeColor_ = Color::clear();
    double lineWidth_ = 1;
    LineCap lineCap_ = LineCap::Butt;
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
};

} // namespace ui
