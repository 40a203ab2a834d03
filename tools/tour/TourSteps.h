#pragma once

#include "TourStep.h"

#include <functional>
#include <string>
#include <vector>

// What the steps need beyond the screen: how to start the application, and the demo server's request log (empty
// against another server).
struct TourContext {
    std::function<bool(std::string* error)> launch;
    std::function<std::vector<std::string>()> serverLog;
};

// The tour, one row per screen, in the order a person would walk it.
std::vector<TourStep> tourSteps(const TourContext& context);
