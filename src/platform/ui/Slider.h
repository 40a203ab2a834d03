#pragma once

#include "platform/ui/Control.h"

namespace ui {

// A value between a minimum and a maximum chosen by dragging a thumb along a track. While the finger moves,
// value-changed goes out at each move (continuous) or once when it lifts.
class Slider : public Control {
public:
    Slider();
    explicit Slider(const Rect& frame);

    double value() const { return value_; }
    void setValue(double v); // clamped, no event
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous = true;
    Color minimumTrackTintColor = Color::rgb(0, 122 / 255.0, 1);
    Color maximumTrackTintColor = Color::white(0.72);
    Color thumbTintColor = Color::white();

    static constexpr double kThumbSize = 28;
    // The value a point on the track (bounds coordinates) stands for.
    double valueAt(Point p) const;
    Rect thumbRect() const;

    Size intrinsicContentSize() const override { return {-1, 31}; }
    void draw(cairo_t* cr, const Rect& rect) override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;

private:
    void track(const Touch& touch, bool final);
    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
};

} // namespace ui
