#pragma once

#include "TourStep.h"

#include <filesystem>
#include <ostream>
#include <vector>

class TourScreen;

// Walks the steps in order: reaches each screen, checks it, draws it to "NN-name.png" in the output folder and
// prints one progress line; at the end writes "index.html" showing the pictures in order with their captions.
class Tour {
public:
    Tour(TourScreen& screen, std::filesystem::path out, bool sampleData, std::ostream& progress);

    // The number of steps that did not reach their screen or failed a check.
    int run(const std::vector<TourStep>& steps);

    // What the application shows when it could not reach the server: a notice, or a screen's status view.
    static constexpr const char* kFailureNotice = "网络连接失败";
    static constexpr const char* kNoConnectionNotice = "无法连接到网络";

private:
    struct Result {
        std::string file;
        std::string caption;
        std::string problem;
    };
    std::string checkStep(const TourStep& step);
    bool writeIndex(const std::vector<Result>& results) const;

    TourScreen& screen_;
    std::filesystem::path out_;
    bool sampleData_;
    std::ostream& progress_;
};
