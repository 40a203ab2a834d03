#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <memory>

namespace rt {
class Timer;
}

namespace ui {

// Recognises `numberOfTapsRequired` quick taps in about the same place. Between taps it waits 0.35 s on the
// clock for the next one and fails when none comes; a finger that moves more than 10 points fails it.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> create(int taps = 1);
    ~TapGestureRecognizer() override;

    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n < 1 ? 1 : n; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;
    bool isSingleTap() const override { return taps_ == 1; }
    bool hasGestureInProgress() const override { return GestureRecognizer::hasGestureInProgress() || count_ > 0; }

    static constexpr double kTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;
    static constexpr double kTapDistance = 45;

private:
    TapGestureRecognizer() = default;
    int taps_ = 1;
    int count_ = 0;
    Point start_;
    Point firstTap_;
    std::unique_ptr<rt::Timer> wait_;
};

} // namespace ui
