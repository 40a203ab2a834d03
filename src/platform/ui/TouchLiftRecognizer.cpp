#include "platform/ui/TouchLiftRecognizer.h"

namespace ui {

std::shared_ptr<TouchLiftRecognizer> TouchLiftRecognizer::create(std::function<void(const Touch&)> onLift) {
    std::shared_ptr<TouchLiftRecognizer> r(new TouchLiftRecognizer);
    r->onLift = std::move(onLift);
    return r;
}

void TouchLiftRecognizer::touchesEnded(const Touch& touch) {
    GestureRecognizer::touchesEnded(touch);
    auto self = std::static_pointer_cast<TouchLiftRecognizer>(shared_from_this()); // onLift may drop its view
    setState(GestureState::Failed); // it takes nothing from the touched view
    if (auto fn = onLift)
        fn(touch);
}

} // namespace ui
