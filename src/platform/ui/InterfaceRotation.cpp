/*
 * Keeps the device and interface orientations in one process-wide state and moves the interface
 * after the device. A device change posts its notification and then consults the key window's
 * front-most controller. The interface takes the device's orientation when that is allowed.
 * Otherwise it keeps the current orientation if it is still supported, or moves to the
 * controller's preferred one, or to the first supported one in a fixed order. Applying a new
 * orientation swaps the screen's size only when it crosses between portrait and landscape.
 */
#include "platform/ui/InterfaceRotation.h"

#include "platform/rt/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <utility>

namespace ui {

namespace {
struct State {
    DeviceOrientation device = DeviceOrientation::Portrait;
    InterfaceOrientation interface = InterfaceOrientation::Portrait;
};
// A function-local static built on first use; reset puts it back to portrait.
State& state() {
    static State s;
    return s;
}

void applyInterfaceOrientation(InterfaceOrientation next) {
    auto previous = state().interface;
    if (next == previous)
        return;
    state().interface = next;
    // Only a switch between portrait and landscape changes the shape, e.g. 320x480 becomes
    // 480x320. Portrait to upside-down keeps the size but still posts.
    if (isLandscape(next) != isLandscape(previous)) {
        Size s = Screen::bounds().size;
        Screen::configure({s.height, s.width}, Screen::scale());
        // The key window follows the new screen bounds; without a key window only the screen
        // changes.
        if (auto window = Window::keyWindow())
            window->setFrame(Screen::bounds());
    }
    rt::NotificationCenter::instance().post(InterfaceRotation::kInterfaceOrientationDidChangeNotification,
                                            {{"orientation", int(next)}});
}
} // namespace

DeviceOrientation InterfaceRotation::deviceOrientation() {
    return state().device;
}

InterfaceOrientation InterfaceRotation::interfaceOrientation() {
    return state().interface;
}

void InterfaceRotation::setDeviceOrientation(DeviceOrientation orientation) {
    if (orientation == state().device)
        return;
    state().device = orientation;
    rt::NotificationCenter::instance().post(kDeviceOrientationDidChangeNotification,
                                            {{"orientation", int(orientation)}});
    attemptRotationToDeviceOrientation();
}

void InterfaceRotation::attemptRotationToDeviceOrientation() {
    auto window = Window::keyWindow();
    auto front = window ? window->frontmostViewController() : nullptr;
    if (!front)
        return;
    unsigned mask = front->supportedInterfaceOrientations();
    auto current = state().interface;
    auto wanted = interfaceOrientationFor(state().device);
    // A device orientation with no interface equivalent, or one the controller refuses, leaves the
    // choice to the fallbacks below.
    if (wanted != InterfaceOrientation::Unknown && (mask & maskOf(wanted)) && front->shouldAutorotate())
        return applyInterfaceOrientation(wanted);
    // If the current orientation is still supported, it is kept even when the device points
    // elsewhere.
    if (mask & maskOf(current))
        return;
    auto preferred = front->preferredInterfaceOrientationForPresentation();
    if (mask & maskOf(preferred))
        return applyInterfaceOrientation(preferred);
    // As a last resort the interface takes the first supported orientation in this order; a mask
    // holding none of them leaves the interface as it is.
    for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
                   InterfaceOrientation::LandscapeLeft, InterfaceOrientation::PortraitUpsideDown})
        if (mask & maskOf(o))
            return applyInterfaceOrientation(o);
}

void InterfaceRotation::reset() {
    // Landscape had swapped the screen size, so it is swapped back before the state returns to
    // portrait; no notification is posted.
    if (isLandscape(state().interface)) {
        Size s = Screen::bounds().size;
        Screen::configure({s.height, s.width}, Screen::scale());
    }
    state() = State{};
}

} // namespace ui
