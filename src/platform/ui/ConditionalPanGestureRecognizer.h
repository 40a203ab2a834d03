#pragma once

#include "platform/ui/PanGestureRecognizer.h"

#include <functional>
#include <memory>

namespace ui {

// A pan that asks, at the moment it would begin, whether it should: a scroll view's pan fails for a stroke
// along an axis it cannot scroll, a navigation stack's back swipe for anything but a stroke to the right.
// A failed pan leaves the touches to the other recognisers and the view.
class ConditionalPanGestureRecognizer : public PanGestureRecognizer {
public:
    // `shouldBegin` gets the translation so far (window points) and where the finger went down.
    static std::shared_ptr<ConditionalPanGestureRecognizer> create(std::function<bool(Point, Point)> shouldBegin);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;

    Point startLocation() const { return start_; }

private:
    ConditionalPanGestureRecognizer() = default;
    std::function<bool(Point, Point)> shouldBegin_;
    Point start_;
};

} // namespace ui
