#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <functional>

namespace ui {

// Watches the touches on its view and tells `onLift` of each one that lifts (not one that another recogniser
// took or that was cancelled). It never recognises anything itself, so the touched view and the other
// recognisers go on as if it were not there: a view that reacts to a finished touch anywhere on it (a pop-up
// closing on a touch) uses it instead of reacting while the touch is still being targeted.
class TouchLiftRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TouchLiftRecognizer> create(std::function<void(const Touch&)> onLift);

    std::function<void(const Touch&)> onLift;

    void touchesEnded(const Touch& touch) override;

protected:
    TouchLiftRecognizer() = default;
};

} // namespace ui
