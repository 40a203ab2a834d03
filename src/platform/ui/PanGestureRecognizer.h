#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <memory>

namespace ui {

// Begins once a finger has moved more than 10 points and reports every further move as a change, with the
// translation from where the finger went down and the velocity of the last move (points per second on the
// clock).
class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> create();

    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;

    static constexpr double kHysteresis = 10;

protected:
    PanGestureRecognizer() = default;

private:
    Point origin_;   // window point that translation is measured from
    Point velocity_; // window points per second
    double lastTime_ = 0;
};

} // namespace ui
