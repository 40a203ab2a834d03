#include "app/ScreenSettling.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/Clock.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

#include <cmath>

namespace {

bool onItsWay(const ui::ViewController& controller) {
    using Appearance = ui::ViewController::Appearance;
    if (controller.appearance() == Appearance::Appearing || controller.appearance() == Appearance::Disappearing ||
        controller.isBeingPresented() || controller.isBeingDismissed())
        return true;
    for (const auto& child : controller.childViewControllers())
        if (child && onItsWay(*child))
            return true;
    auto presented = controller.presentedViewController();
    return presented && onItsWay(*presented);
}

// An endless animation (a spinner) is part of the screen at rest. One kept on its layer after its end (removed on
// completion off) has ended once its time is up.
bool animating(const ui::Layer& layer, double now) {
    for (const auto& key : layer.animationKeys()) {
        const ui::Animation* animation = layer.animationForKey(key);
        if (!animation || animation->repeatsForever() || std::isinf(animation->activeDuration()))
            continue;
        if (animation->removedOnCompletion ||
            now < layer.animationStartTime(key) + animation->delay + animation->activeDuration())
            return true;
    }
    // A view's layer holds the layers of its own drawing; the subviews' layers are found through the subviews.
    for (const auto& sublayer : layer.sublayers())
        if (sublayer && animating(*sublayer, now))
            return true;
    return false;
}

bool scrolling(const ui::View& view) {
    auto scroll = dynamic_cast<const ui::ScrollView*>(&view);
    return scroll && (scroll->isTracking() || scroll->isDragging() || scroll->isDecelerating());
}

// What in the view tree is in motion, or empty.
std::string moving(const ui::View& view, double now) {
    if (animating(*view.layer(), now))
        return "an animation running";
    if (scrolling(view))
        return "a scroll in motion";
    for (const auto& subview : view.subviews())
        if (subview)
            if (auto what = moving(*subview, now); !what.empty())
                return what;
    return {};
}

} // namespace

std::string ScreenSettling::unsettled(const std::shared_ptr<ui::Window>& window) {
    if (size_t requests = net::HttpTask::awaitedCount())
        return fmt::format("{} request{} in flight", requests, requests == 1 ? "" : "s");
    if (ui::WebImageManager::shared().isRunning())
        return "pictures on their way";
    if (rt::GlobalQueue::instance().busy())
        return "work under way off the main thread";
    if (!window)
        return "no window yet";
    if (window->layoutPassScheduled())
        return "a layout pending";
    if (auto root = window->rootViewController(); root && onItsWay(*root))
        return "a screen on its way in or out";
    return moving(*window, rt::now());
}
