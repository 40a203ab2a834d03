/*
 * Gives the tour its view of the running application. Every query starts from the current key
 * window and walks its view tree or controller chain, and the text and button queries lay the
 * window out first so frames are current. collect gathers readable texts and, when asked, buttons;
 * shows and button build on it. waitFor and settle run the main loop and lay the window out
 * afterwards, and touch keeps a touch simulator for the current key window.
 */
#include "TourScreen.h"

#include "platform/rt/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// Walks the tree depth first, parent before children. A hidden or almost transparent view is
// skipped together with all its subviews. A view outside the window adds nothing itself, but its
// subviews are still walked, since they may lie elsewhere.
void collect(const std::shared_ptr<ui::View>& view, const ui::Window& window, std::vector<std::string>& texts,
             std::vector<std::shared_ptr<ui::Button>>* buttons) {
    if (!view || view->isHidden() || view->alpha() < 0.01)
        return;
    ui::Rect frame = view->convertRect(view->bounds(), &window);
    ui::Rect screen = window.bounds();
    // The frame, in window coordinates, must have a positive size and overlap the window's bounds
    // at least in part.
    bool onScreen = frame.size.width > 0 && frame.size.height > 0 && frame.origin.x < screen.size.width &&
                    frame.origin.y < screen.size.height && frame.origin.x + frame.size.width > 0 &&
                    frame.origin.y + frame.size.height > 0;
    if (onScreen) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view); label && !label->text().empty())
            texts.push_back(label->text());
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
            if (!button->currentTitle().empty())
                texts.push_back(button->currentTitle());
            if (buttons)
                buttons->push_back(button);
        }
    }
    for (const auto& sub : view->subviews())
        collect(sub, window, texts, buttons);
}

} // namespace

TourScreen::TourScreen() = default;

TourScreen::~TourScreen() = default;

std::shared_ptr<ui::Window> TourScreen::window() const {
    return ui::Window::keyWindow();
}

ui::TouchSimulator& TourScreen::touch() {
    auto w = window();
    // A new simulator is made when there is none yet or when the key window is not the one the
    // last simulator was made for.
    if (!touch_ || touched_.lock() != w) {
        touch_ = std::make_unique<ui::TouchSimulator>(w);
        touched_ = w;
    }
    return *touch_;
}

std::shared_ptr<ui::ViewController> TourScreen::top() const {
    auto w = window();
    if (!w)
        return nullptr;
    auto vc = w->rootViewController();
    // For example, a tab bar root whose selected tab is a navigation stack leads to that stack's
    // top controller. If that controller presented another one, the loop goes on into it.
    while (vc) {
        if (auto presented = vc->presentedViewController()) {
            vc = presented;
            continue;
        }
        if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(vc); tabs && tabs->selectedViewController()) {
            vc = tabs->selectedViewController();
            continue;
        }
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(vc); nav && nav->topViewController()) {
            vc = nav->topViewController();
            continue;
        }
        break;
    }
    return vc;
}

std::vector<std::string> TourScreen::visibleTexts() const {
    std::vector<std::string> texts;
    auto w = window();
    if (!w)
        return texts;
    w->layoutIfNeeded();
    collect(w, *w, texts, nullptr);
    return texts;
}

bool TourScreen::shows(const std::string& text) const {
    // A substring match: shows("abc") is true when "xabcx" is visible.
    for (const auto& t : visibleTexts())
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

std::shared_ptr<ui::Button> TourScreen::button(const std::string& title) const {
    std::vector<std::string> texts;
    std::vector<std::shared_ptr<ui::Button>> buttons;
    auto w = window();
    if (!w)
        return nullptr;
    w->layoutIfNeeded();
    collect(w, *w, texts, &buttons);
    // Buttons are tried in tree order; the first whose title matches exactly and passes the hit
    // test is returned.
    for (const auto& b : buttons) {
        if (b->currentTitle() != title)
            continue;
        // Only one a finger would reach: not scrolled out of its list or under a bar.
        ui::Rect frame = b->convertRect(b->bounds(), w.get());
        ui::Point centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        // Hit-testing the centre tells whether a finger would reach the button: one scrolled out
        // or covered by a bar hits some other view.
        auto hit = w->hitTest(centre);
        // A row's button may leave its touches to the row: the row under it counts.
        if (!hit)
            continue;
        bool row = std::dynamic_pointer_cast<ui::TableViewCell>(hit) ||
                   std::dynamic_pointer_cast<ui::TableViewCell>(hit->superview());
        // Accepted when the hit is the button or lies inside it, or when a table cell, or a view
        // directly inside one, contains the button.
        if (hit == b || hit->isDescendantOf(b.get()) || (row && b->isDescendantOf(hit.get())))
            return b;
    }
    return nullptr;
}

bool TourScreen::waitFor(const std::function<bool()>& condition, double seconds) {
    // The result is whether the condition held; laying out afterwards keeps frames current for the
    // next query.
    bool met = rt::MainLoop::instance().runUntil(condition, seconds);
    if (auto w = window())
        w->layoutIfNeeded();
    return met;
}

void TourScreen::settle(double seconds) {
    // The condition never holds, so the loop always runs for the full time.
    rt::MainLoop::instance().runUntil([] { return false; }, seconds);
    if (auto w = window())
        w->layoutIfNeeded();
}
