#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class TouchSimulator;
class View;
class ViewController;
class Window;
} // namespace ui

// What the tour sees of the application and how it touches it: the key window, the controller on top, the texts a
// person can read, and buttons found by their titles. The main loop runs on the real clock.
class TourScreen {
public:
    TourScreen();
    ~TourScreen();

    // The application's key window; nothing before the application has made one.
    std::shared_ptr<ui::Window> window() const;
    // Touches on the key window.
    ui::TouchSimulator& touch();

    // The controller a person is looking at: presented ones first, then a tab's or a stack's top.
    std::shared_ptr<ui::ViewController> top() const;
    template <class T> std::shared_ptr<T> topAs() const { return std::dynamic_pointer_cast<T>(top()); }

    // Texts of labels and button titles that are shown and inside the window, in tree order.
    std::vector<std::string> visibleTexts() const;
    bool shows(const std::string& text) const; // a visible text that contains it
    // The first shown button whose title is `title` that a tap at its centre reaches.
    std::shared_ptr<ui::Button> button(const std::string& title) const;

    // Runs the loop until the condition holds or `seconds` pass; whether it holds.
    bool waitFor(const std::function<bool()>& condition, double seconds);
    // Runs the loop for a while (animations, replies).
    void settle(double seconds = 0.5);

private:
    std::weak_ptr<ui::Window> touched_; // the window touch_ works on
    std::unique_ptr<ui::TouchSimulator> touch_;
};
