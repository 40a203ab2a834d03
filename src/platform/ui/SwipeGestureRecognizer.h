#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <memory>

namespace ui {

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

// Recognises a quick stroke of at least 50 points in one of its directions that stays within half a second
// and mostly along that direction.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<SwipeGestureRecognizer> create(unsigned directions = SwipeRight);
    unsigned direction() const { return directions_; }
    void setDirection(unsigned d) { directions_ = d; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

private:
    SwipeGestureRecognizer() = default;
    void check(const Touch& t);
    unsigned directions_ = SwipeRight;
    Point start_;
    double startTime_ = 0;
};

} // namespace ui
