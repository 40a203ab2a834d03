#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <memory>

namespace rt {
class Timer;
}

namespace ui {

// Begins when a finger stays down `minimumPressDuration` seconds on the clock without moving more than
// `allowableMovement` points; then reports moves as changes and ends when the finger lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> create();
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration = 0.5;
    double allowableMovement = 10;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;

private:
    LongPressGestureRecognizer() = default;
    Point start_;
    std::unique_ptr<rt::Timer> timer_;
};

} // namespace ui
