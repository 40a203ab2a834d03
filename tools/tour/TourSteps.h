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
    // The code the server accepts for a claim of the campaign (the demo server's is fixed; a real one sends it
    // by SMS).
    std::string verifyCode;
};

// The tour, one row per screen, in the order a person would walk it.
std::vector<TourStep> tourSteps(const TourContext& context);
