#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt {
class Timer;
}

// The command's scripted input (touches, the screenshot): each step runs at its time after the start or later,
// once the key window's screen has come to rest (ScreenSettling), so a machine that brings a screen late gets its
// touch late too, not before the screen is there. Steps run in the order of their times and keep the gaps between
// them: a step that ran late moves the later ones by as much, as a person replaying the script would. A step whose
// screen does not come to rest within kLongestWaitSeconds runs anyway, with one console line, so a screen that
// never rests cannot hold the run. Main thread only.
class ScriptedInput : public std::enable_shared_from_this<ScriptedInput> {
public:
    struct Step {
        double at = 0;    // seconds after the start
        std::string what; // for the console: "the tap at 187,480"
        // What the step does, each part at its offset in seconds from the step's start: a finger goes down, moves
        // and lifts while the loop runs on, never inside a loop of its own, so the screen goes on being drawn and
        // a picture that plays goes on playing.
        std::vector<std::pair<double, std::function<void()>>> parts;
    };

    // Longer than any screen of the application takes to come in on a busy machine.
    static constexpr double kLongestWaitSeconds = 30;
    // How often a step that is due looks at the screen.
    static constexpr double kLookSeconds = 0.05;
    // A step that waited this long for the screen says so on the console.
    static constexpr double kLateToSaySeconds = 1;

    // Steps of the same time keep their order.
    static std::shared_ptr<ScriptedInput> create(std::vector<Step> steps);
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // The start the steps' times count from: now.
    void start();
    // Steps run so far.
    size_t ran() const { return next_; }

private:
    explicit ScriptedInput(std::vector<Step> steps);
    void armNext();
    void lookAfter(double seconds);
    void look();
    void confirm();
    void runStep(const std::string& unsettledWhy);
    void runParts();

    std::vector<Step> steps_;
    size_t next_ = 0;
    double start_ = 0;
    double due_ = 0;        // clock time the next step is due
    double lateBy_ = 0;     // how much later than its own time the last step ran
    double lookedFrom_ = 0; // when the next step began to look at the screen
    double stepStart_ = 0;  // when the running step began
    size_t part_ = 0;       // the running step's next part
    bool confirming_ = false;
    bool acting_ = false;
    std::unique_ptr<rt::Timer> timer_;
};
