/*
 * Drives simulated touches through a window and checks what reaches views, controls, gesture
 * recognisers and a controller by comparing a shared event log with an expected sequence. The
 * fixture installs a manual clock and empties the main loop around each test, so the simulator's
 * waits move time in exact steps. Each TouchCase gets a fresh Screen, whose helpers build buttons
 * and recognisers that append to the screen's log, and a TouchSimulator bound to that screen's
 * window. The last two tests follow a pan's stream of reports and a button's control events
 * directly.
 */
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A view that writes the touches reaching it through the responder chain.
class RecordingView : public ui::View {
public:
    // The log is borrowed, not owned, so it must stay alive for as long as touches can reach the
    // view.
    RecordingView(std::string name, Log* log, ui::Rect frame) : ui::View(frame), name(std::move(name)), log(log) {}
    void touchesBegan(const ui::Touch&) override { log->push_back(name + " began"); }
    void touchesEnded(const ui::Touch&) override { log->push_back(name + " ended"); }
    void touchesCancelled(const ui::Touch&) override { log->push_back(name + " cancelled"); }
    std::string name;
    Log* log;
};

// A responder standing in for a screen's controller at the end of the chain.
class RecordingResponder : public ui::Responder {
public:
    // Only touchesEnded is overridden, so a tap that reaches this responder adds a single entry.
    explicit RecordingResponder(Log* log) : log(log) {}
    void touchesEnded(const ui::Touch&) override { log->push_back("controller ended"); }
    Log* log;
};

// Refuses a recogniser any touch whose hit view has tag 7, so that view handles the touch itself
// while touches on other views still go to the recogniser.
class RefusingDelegate : public ui::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& t) override {
        // The touch holds its view weakly, so this relies on the hit view being alive while the
        // touch is delivered.
        return t.view.lock()->tag() != 7;
    }
};

// The window is 375 by 655 plus 12 points, the size of a phone screen; keep holds objects a case
// attaches to views, such as delegates and controllers, so they stay alive until the screen is
// destroyed after its log is checked.
struct Screen {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    Log log;
    std::vector<std::shared_ptr<void>> keep;

    std::shared_ptr<ui::Button> button(ui::Rect frame, const std::shared_ptr<ui::View>& parent = nullptr) {
        auto b = ui::Button::create();
        b->setFrame(frame);
        b->setTitle("节目");
        // The target captures this, so the Screen must stay where it is while the button can fire.
        b->addTarget([this](ui::Control&) { log.push_back("button"); }, ui::TouchUpInside);
        (parent ? parent : window)->addSubview(b);
        return b;
    }
    // Logs the name when the recogniser reaches `when` (Ended for taps and swipes, Began for long presses).
    template <typename R>
    std::shared_ptr<R> recognizer(std::shared_ptr<R> r, const std::shared_ptr<ui::View>& on, std::string name,
                                  ui::GestureState when = ui::GestureState::Ended) {
        r->addTarget([this, name, when](ui::GestureRecognizer& g) {
            // Only the state equal to `when` is logged, so a long press shows up at Began and not
            // again at Ended.
            if (g.state() == when)
                log.push_back(name);
        });
        on->addGestureRecognizer(r);
        return r;
    }
    // `taps` is the number of taps the recogniser needs, one by default.
    std::shared_ptr<ui::TapGestureRecognizer> tap(const std::shared_ptr<ui::View>& on, std::string name, int taps = 1) {
        return recognizer(ui::TapGestureRecognizer::create(taps), on, std::move(name));
    }
};

struct TouchCase {
    const char* name;
    // Builds the case's views on the screen and then drives touches; everything it logs is
    // compared with expected.
    std::function<void(Screen&, ui::TouchSimulator&)> run;
    Log expected;
};

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock starts at 1000 s and only moves when the simulator waits, so timeouts
        // are hit exactly.
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
    }
    void TearDown() override {
        // Undoes SetUp so no manual clock and no pending loop work carry into other tests.
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
};

TEST_F(TouchTest, TouchesAUserWouldMake) {
    const TouchCase cases[] = {
        {"a tap on a label over a button reaches the button",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto b = s.button({20, 20, 100, 44});
             // The label is added after the button with the same frame, so it lies on top; the
             // expected log shows the tap still ends on the button.
             auto label = std::make_shared<ui::Label>(ui::Rect{20, 20, 100, 44});
             label->setText("清晰度");
             s.window->addSubview(label);
             touch.tap(label);
         },
         {"button"}},
        {"a hidden, transparent or non-interactive panel does not swallow taps",
         [](Screen& s, ui::TouchSimulator& touch) {
             s.button({20, 20, 100, 44});
             auto panel = std::make_shared<RecordingView>("panel", &s.log, ui::Rect{0, 0, 375, 200});
             s.window->addSubview(panel);
             panel->setHidden(true);
             // (50, 40) lies inside both the panel and the button, so each of the first three taps
             // logs "button" and only the fourth is taken by the panel.
             touch.tap({50, 40});
             panel->setHidden(false);
             panel->setAlpha(0);
             touch.tap({50, 40});
             panel->setAlpha(1);
             panel->setUserInteractionEnabled(false);
             touch.tap({50, 40});
             panel->setUserInteractionEnabled(true);
             panel->setAlpha(0.5); // visible and taking touches: it does swallow
             touch.tap({50, 40});
         },
         {"button", "button", "button", "panel began", "panel ended"}},
        {"a single tap waits for the double tap to fail; a double tap is never also a single one",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto player = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 211});
             s.window->addSubview(player);
             auto single = s.tap(player, "single");
             auto twice = s.tap(player, "double", 2);
             single->requireGestureRecognizerToFail(twice);
             touch.tap({100, 100});
             // Logged before "single", which shows the single tap is held back after the finger
             // lifts while the double tap can still succeed.
             s.log.push_back("lifted");
             touch.wait(0.34);
             s.log.push_back("0.34 s");
             // The single tap fires between 0.34 and 0.36 s after the lift, once the double tap
             // has failed.
             touch.wait(0.02);
             touch.doubleTap({100, 100});
             // The long wait shows that no late single tap follows a recognised double tap.
             touch.wait(1);
         },
         {"lifted", "0.34 s", "single", "double"}},
        {"an enabled control keeps its tap from its ancestors' tap recognisers",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto bar = std::make_shared<ui::View>(ui::Rect{0, 600, 375, 45});
             s.window->addSubview(bar);
             s.tap(bar, "bar tap");
             // In window coordinates the button sits at (300, 600), inside the bar, and the tap at
             // (100, 620) hits the bar outside the button.
             auto b = s.button({300, 0, 45, 45}, bar);
             touch.tap(b);
             touch.tap({100, 620});
             b->setEnabled(false); // a disabled control lets the tap through
             touch.tap(b);
         },
         {"button", "bar tap", "bar tap"}},
        {"a recognised tap takes the touch from the view; an overlay's recogniser wins over the player's",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto player = std::make_shared<RecordingView>("player", &s.log, ui::Rect{0, 0, 375, 211});
             s.window->addSubview(player);
             auto single = s.tap(player, "player single");
             auto twice = s.tap(player, "player double", 2);
             single->requireGestureRecognizerToFail(twice);
             auto overlay = std::make_shared<RecordingView>("overlay", &s.log, ui::Rect{0, 0, 375, 64});
             player->addSubview(overlay);
             s.tap(overlay, "overlay tap");
             // (200, 30) lands on the overlay, which is inside both the overlay and the player, so
             // only the overlay's recogniser wins; once it recognises, the overlay's own touch is
             // cancelled rather than ended.
             touch.tap({200, 30});
             // Waiting past the double-tap timeout shows the player's single tap never fires
             // either.
             touch.wait(1);
         },
         {"overlay began", "overlay tap", "overlay cancelled"}},
        {"a delegate can keep a touch from a recogniser",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto list = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 300});
             s.window->addSubview(list);
             auto row = std::make_shared<RecordingView>("row", &s.log, ui::Rect{0, 0, 375, 44});
             row->setTag(7);
             list->addSubview(row);
             auto r = s.tap(list, "list tap");
             auto delegate = std::make_shared<RefusingDelegate>();
             s.keep.push_back(delegate);
             r->setDelegate(delegate);
             // The first tap hits the tag-7 row, which the delegate keeps from the list's
             // recogniser; the second hits the plain list below the row, so only the recogniser
             // logs.
             touch.tap({10, 10});
             touch.tap({10, 100});
         },
         {"row began", "row ended", "list tap"}},
        {"taps nothing handles go up the responder chain to the controller",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
             auto controller = std::make_shared<RecordingResponder>(&s.log);
             s.keep.push_back(controller);
             root->setViewController(controller);
             s.window->addSubview(root);
             auto inner = std::make_shared<ui::View>(ui::Rect{10, 10, 50, 50});
             root->addSubview(inner);
             // (20, 20) hits the plain inner view, and with no recogniser or override on the way
             // the touch passes from inner to root to root's controller.
             touch.tap({20, 20});
         },
         {"controller ended"}},
        {"a long press wins over a tap and runs on the clock",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto cell = std::make_shared<ui::View>(ui::Rect{0, 100, 375, 80});
             s.window->addSubview(cell);
             s.tap(cell, "tap");
             s.recognizer(ui::LongPressGestureRecognizer::create(), cell, "long press", ui::GestureState::Began);
             touch.down({50, 120});
             // The long press has not begun at 0.49 s but has by 0.51 s, while the finger is still
             // down.
             touch.wait(0.49);
             s.log.push_back("0.49 s");
             touch.wait(0.02);
             // Lifting after the long press began yields no tap; the fresh tap that follows logs
             // "tap" alone.
             touch.up();
             touch.tap({50, 120});
         },
         {"0.49 s", "long press", "tap"}},
        {"swipes go only to a recogniser of their direction",
         [](Screen& s, ui::TouchSimulator& touch) {
             auto page = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
             s.window->addSubview(page);
             s.recognizer(ui::SwipeGestureRecognizer::create(ui::SwipeLeft), page, "swipe left");
             // Of the three swipes from the same point, only the left one matches the recogniser's
             // direction.
             touch.swipe({300, 300}, ui::SwipeRight);
             touch.swipe({300, 300}, ui::SwipeLeft);
             touch.swipe({300, 300}, ui::SwipeUp);
         },
         {"swipe left"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own Screen and simulator so views and log entries never carry over;
        // the case name is printed with a failed comparison.
        Screen screen;
        ui::TouchSimulator touch(screen.window);
        c.run(screen, touch);
        EXPECT_EQ(screen.log, c.expected) << c.name;
    }
}

TEST_F(TouchTest, APanChangesAValueContinuously) {
    // The player's volume: each change report moves the value by the vertical translation since the last.
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto player = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 211});
    window->addSubview(player);
    auto tap = ui::TapGestureRecognizer::create();
    int taps = 0;
    tap->addTarget([&](ui::GestureRecognizer&) { ++taps; });
    player->addGestureRecognizer(tap);
    auto pan = ui::PanGestureRecognizer::create();
    double volume = 0.5;
    std::vector<double> values;
    std::vector<ui::GestureState> states;
    pan->addTarget([&](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        states.push_back(p.state());
        // Subtracting y over 200 turns an upward move into a louder volume, and resetting the
        // translation after each report makes the next report a delta; the full 100-point rise
        // adds 0.5 and ends at 1.0.
        volume -= p.translationInView(player.get()).y / 200;
        p.setTranslation({0, 0}, player.get());
        // The Ended report is not stored, so values holds the Began and Changed results only.
        if (p.state() != ui::GestureState::Ended)
            values.push_back(volume);
        // Checked at every report: 100 points up in 0.3 s is about -333.3 points per second.
        EXPECT_NEAR(p.velocityInView(player.get()).y, -100 / 0.3, 1e-6);
    });
    player->addGestureRecognizer(pan);

    ui::TouchSimulator touch(window);
    touch.pan({300, 150}, {300, 50}, 10, 0.3);
    // The 10 move steps must give at least 8 stored reports, each higher than the last since the
    // finger only moves up.
    ASSERT_GE(values.size(), 8u);
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    EXPECT_NEAR(volume, 1.0, 1e-9);
    EXPECT_EQ(states.front(), ui::GestureState::Began);
    EXPECT_EQ(states.back(), ui::GestureState::Ended);
    // The tap recogniser on the same view never fired while the pan was recognised.
    EXPECT_EQ(taps, 0); // the pan won

    // A wobble under the threshold is a tap, not a pan.
    values.clear();
    // A move of 5 by 2 points in 2 steps stays under the pan's threshold, so the pan never reports
    // and the tap counts once; volume and states are not cleared and are not checked again.
    touch.pan({300, 150}, {305, 152}, 2, 0.05);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, ControlEventsFollowTheFinger) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto button = ui::Button::create();
    button->setFrame({100, 100, 50, 30});
    window->addSubview(button);
    std::vector<std::string> events;
    // Each call makes a target that logs the given name; events is captured by reference and so
    // must outlive the button's targets.
    auto record = [&](const char* name) { return [&events, name](ui::Control&) { events.push_back(name); }; };
    button->addTarget(record("down"), ui::TouchDown);
    button->addTarget(record("up inside"), ui::TouchUpInside);
    button->addTarget(record("up outside"), ui::TouchUpOutside);
    button->addTarget(record("exit"), ui::TouchDragExit);
    ui::TouchSimulator touch(window);
    // (110, 110) is inside the button's frame from (100, 100) to (150, 130).
    touch.down({110, 110});
    EXPECT_TRUE(button->isHighlighted());
    touch.move({300, 400}); // well outside, past the slop
    EXPECT_FALSE(button->isHighlighted());
    touch.up();
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "up outside"}));

    // An action guarded by a target that has gone is skipped.
    events.clear();
    auto owner = std::make_shared<int>(0);
    // This target is tied to owner's lifetime, so it fires on the first tap and is skipped once
    // owner has been reset.
    button->addTarget(std::weak_ptr<const void>(owner), record("screen"), ui::TouchUpInside);
    touch.tap(button);
    owner.reset();
    touch.tap(button);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up inside", "screen", "down", "up inside"}));
}

} // namespace
