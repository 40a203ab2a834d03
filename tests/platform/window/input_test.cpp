/*
 * Drives the window host with SDL events and checks what reaches the views: button actions, drag
 * and wheel scrolling of a table and a long text, a pan recogniser's translation, typed text and
 * keys sent to the first responder, and the close request. The events come either through the
 * fixture's input helpers or are built and pushed by hand. Each test builds its views on the
 * fixture's key window and feeds input. It then advances the manual clock or processes events
 * before it checks any state.
 */
#include "WindowFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <vector>

namespace {

// One section of 40 reusable "Row" cells, enough to make the table's content taller than its
// 600-point frame, which the scrolling test asserts before it scrolls.
class Rows : public ui::TableViewDataSource {
public:
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView&, int) override { return 40; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) override {
        auto cell = table.dequeueReusableCell("Row");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Row");
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
};

TEST_F(WindowHostTest, AClickOnAButtonRunsItsActionOnceAndAClickBesideItNone) {
    auto b = ui::Button::create();
    b->setFrame({100, 200, 120, 44});
    win->addSubview(b);
    int runs = 0;
    b->addTarget([&](ui::Control&) { ++runs; }, ui::TouchUpInside);

    click({160, 222});
    EXPECT_EQ(runs, 1);
    click({20, 20}); // beside it
    EXPECT_EQ(runs, 1);
    // Pressed on the button, released far away: no action, as with a finger.
    press({160, 222});
    // The pointer leaves the button before the release, so the release lands outside it and
    // TouchUpInside must not fire.
    motion({300, 600});
    release({300, 600});
    EXPECT_EQ(runs, 1);
    // Other buttons than the left one are no finger.
    SDL_Event e{};
    // Pixel 320,444 is point 160,222 at the default scale 2, the button's middle, so only the
    // button kind keeps this press from counting.
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = host->windowId();
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 320;
    e.button.y = 444;
    push(e);
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowHostTest, ADragAndTheWheelScrollTheTableUnderThePointer) {
    auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 375, 600});
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    win->addSubview(table);
    table->reloadData();
    win->layoutIfNeeded();
    ASSERT_GT(table->contentSize().height, 600);

    drag({180, 500}, {180, 300});
    loop.advance(3); // any deceleration settles
    double afterDrag = table->contentOffset().y;
    EXPECT_GT(afterDrag, 150);

    struct Case {
        const char* what;
        ui::Point at;
        float notches;
        double expected; // offset change
    };
    // Read before the cases so the last one can compare against the end the table can reach.
    double maxY = table->maxContentOffset().y;
    // Each notch moves 40 points, and a negative count scrolls down: -2 gives +80 and 1 gives -40.
    // Point 180,640 lies below the table's 600-point frame.
    const std::vector<Case> cases{
        {"wheel down shows what is below", {180, 300}, -2, 80},
        {"wheel up shows what is above", {180, 300}, 1, -40},
        {"outside the table nothing moves", {180, 640}, -3, 0},
        {"never past the end", {180, 300}, -1000, -1}, // -1: lands on the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double before = table->contentOffset().y;
        wheel(c.at, c.notches);
        // -1 is a marker, not an offset change: that case expects the offset clamped at
        // maxContentOffset.
        if (c.expected == -1)
            EXPECT_DOUBLE_EQ(table->contentOffset().y, maxY);
        else
            EXPECT_DOUBLE_EQ(table->contentOffset().y, before + c.expected);
    }
    // A huge upward wheel is clamped at the top, at minContentOffset.
    wheel({180, 300}, 1000);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->minContentOffset().y);
}

TEST_F(WindowHostTest, TheWheelAndADragScrollALongTextToItsEnd) {
    auto notes = std::make_shared<ui::TextView>(ui::Rect{16, 100, 343, 200});
    notes->setEditable(false);
    // Forty lines, "1" to "40", so the text is far taller than the 200-point view.
    std::string text = "1";
    for (int i = 2; i <= 40; ++i)
        text += "\n" + std::to_string(i);
    notes->setText(text);
    win->addSubview(notes);
    win->layoutIfNeeded();
    ASSERT_GT(notes->maxContentOffset().y, 300);

    wheel({180, 200}, -2);
    EXPECT_DOUBLE_EQ(notes->contentOffset().y, 80);
    drag({180, 280}, {180, 130});
    loop.advance(3);
    EXPECT_GT(notes->contentOffset().y, 200);
    wheel({180, 200}, -1000);
    EXPECT_DOUBLE_EQ(notes->contentOffset().y, notes->maxContentOffset().y);
    // At the end scroll, the caret after the last line must lie within the view's bounds, so the
    // last line can be reached in full.
    ui::Rect last = notes->caretRect(); // after "40"
    EXPECT_LE(last.maxY(), notes->bounds().maxY());
    EXPECT_GE(last.minY(), notes->bounds().minY());
}

TEST_F(WindowHostTest, ADragReachesAPanRecogniserWithItsTranslation) {
    auto pad = std::make_shared<ui::View>(ui::Rect{0, 100, 375, 400});
    win->addSubview(pad);
    auto pan = ui::PanGestureRecognizer::create();
    std::vector<ui::GestureState> states;
    ui::Point last;
    pan->addTarget([&](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        states.push_back(p.state());
        last = p.translationInView(pad.get());
    });
    pad->addGestureRecognizer(pan);

    // A straight drag up from y 400 to 250 gives a translation of 0,-150. At least three callbacks
    // are expected, from Began to Ended.
    drag({200, 400}, {200, 250});
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), ui::GestureState::Began);
    EXPECT_EQ(states.back(), ui::GestureState::Ended);
    EXPECT_DOUBLE_EQ(last.x, 0);
    EXPECT_DOUBLE_EQ(last.y, -150);
}

TEST_F(WindowHostTest, TypedTextGoesToTheFocusedInputAndEscapeHidesTheKeyboard) {
    auto field = std::make_shared<ui::TextField>(ui::Rect{16, 100, 343, 40});
    auto notes = std::make_shared<ui::TextView>(ui::Rect{16, 200, 343, 120});
    win->addSubview(field);
    win->addSubview(notes);

    type("lost"); // nothing has the focus: the text goes nowhere
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(SDL_IsTextInputActive());

    // The click lands inside the field's frame, which spans y 100 to 140. The clock advance and
    // processEvents come before the focus, keyboard and SDL text input are checked.
    click({100, 120});
    loop.advance(0.5);
    host->processEvents();
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_TRUE(SDL_IsTextInputActive()); // the desktop's input method may compose now
    type("CCTV");
    type("新闻"); // what an input method hands over once composed
    // Backspace removes only the last character, of 新闻, which leaves CCTV新.
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "CCTV新");
    EXPECT_EQ(notes->text(), "");

    click({100, 260});
    loop.advance(0.5);
    ASSERT_TRUE(notes->isFirstResponder());
    type("第一行");
    // In a text view, Return inserts a newline between the two typed pieces.
    key(SDLK_RETURN);
    type("2");
    EXPECT_EQ(notes->text(), "第一行\n2");
    EXPECT_EQ(field->text(), "CCTV新");

    // Escape resigns the first responder. After it the keyboard is hidden, SDL text input is off,
    // and typed text reaches no view.
    key(SDLK_ESCAPE);
    loop.advance(0.5);
    host->processEvents();
    EXPECT_FALSE(notes->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_FALSE(SDL_IsTextInputActive());
    type("x");
    EXPECT_EQ(notes->text(), "第一行\n2");
}

TEST_F(WindowHostTest, ClosingTheWindowEndsTheHost) {
    // Before any close event, processEvents reports that the host goes on.
    EXPECT_TRUE(host->processEvents());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = host->windowId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    EXPECT_FALSE(host->processEvents());
    EXPECT_TRUE(host->closeRequested());
}

} // namespace
