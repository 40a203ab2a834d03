#pragma once

#include "platform/ui/Orientation.h"

namespace ui {

// How the device is held and how the interface follows it. When the device turns (or code forces it to, the
// way the player's full-screen button does), the key window's front-most controller decides: the interface
// takes the new orientation when that controller may rotate and supports it. A change swaps the screen's
// width and height for landscape, resizes the key window and posts kInterfaceOrientationDidChangeNotification.
// Main thread only.
class InterfaceRotation {
public:
    static constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
    static constexpr const char* kInterfaceOrientationDidChangeNotification =
        "UIApplicationDidChangeStatusBarOrientationNotification";

    static DeviceOrientation deviceOrientation();
    // The device turns (tests), or is forced to turn; posts kDeviceOrientationDidChangeNotification when it
    // changes, then lets the interface follow.
    static void setDeviceOrientation(DeviceOrientation orientation);
    static InterfaceOrientation interfaceOrientation();
    // Brings the interface in line with the front-most controller's wishes and the device.
    static void attemptRotationToDeviceOrientation();

    static void reset();
};

} // namespace ui
