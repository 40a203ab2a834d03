#pragma once

#include "core/ui/ScreenMakers.h"

// What the application hands down to the layers beneath it: the makers of the screens that core's banner actions
// and programme opener open, and the reminder rebuild that the screens changing a reservation ask for. Start-up
// installs it; tests install it, or makers of their own, as they need. Main thread only.
class AppWiring {
public:
    // The application's own screens.
    static ScreenMakers screenMakers();
    static void install();
    // Takes away what install put in place.
    static void uninstall();
};
