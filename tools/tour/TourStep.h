#pragma once

#include <functional>
#include <string>
#include <vector>

class TourScreen;

// One row of the tour: how to reach a screen and what must be on it. A check answers "" when it holds, else what
// was wrong. The sample-data checks run only against the demo server.
struct TourStep {
    using Action = std::function<std::string(TourScreen&)>;

    std::string name;    // file name of the picture, "NN-name.png"
    std::string caption; // under the picture in the index
    Action reach;
    Action check;                      // holds with any server
    std::vector<std::string> keyTexts; // sample-data texts that must be shown
    Action checkData;                  // further sample-data checks (may be empty)
};
