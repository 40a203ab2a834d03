/*
 * Tests constraint-based layout. ConstraintMaker builds relations between view edges, sizes and
 * centres, and a window's layoutIfNeeded resolves them into frames. A change to a frame, text or
 * constant schedules a pass that runs when the main loop goes idle. The fixture installs a manual
 * clock, resets the main loop and builds a 320x480 window, so positions below are worked from
 * those numbers.
 */
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using ui::ConstraintMaker;
using ui::LayoutAttribute;
using ui::Rect;

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A manual clock keeps time from advancing except under the test's control.
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
        window = std::make_shared<ui::Window>(Rect{0, 0, 320, 480});
    }
    void TearDown() override {
        // Teardown undoes SetUp in reverse: the window goes first, then queued loop work, then the
        // clock.
        window.reset();
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
    std::shared_ptr<ui::View> addView(const std::shared_ptr<ui::View>& parent, Rect frame = {}) {
        auto v = std::make_shared<ui::View>(frame);
        parent->addSubview(v);
        return v;
    }
    std::shared_ptr<ui::Window> window;
};

// Multipliers give non-integral frames, so each edge is compared within 1e-6 rather than exactly.
void expectFrame(const ui::View& v, Rect expected, const char* what) {
    Rect f = v.frame();
    EXPECT_NEAR(f.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(f.y(), expected.y(), 1e-6) << what;
    EXPECT_NEAR(f.width(), expected.width(), 1e-6) << what;
    EXPECT_NEAR(f.height(), expected.height(), 1e-6) << what;
}

// The player's top bar: a title between x = 40 and 9 points before a share button that hugs the right edge.
TEST_F(LayoutTest, EdgesToSuperviewAndSiblingResolveInAnyOrder) {
    auto bar = addView(window, {0, 0, 320, 64});
    auto title = addView(bar);
    auto share = addView(bar);
    title->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().equalTo(bar);
        make.left().equalTo(bar).offset(40);
        make.right().equalTo(share, LayoutAttribute::Left).offset(-9);
        make.height().equalTo(30);
    });
    share->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().equalTo(bar);
        make.right().equalTo(bar).offset(-5);
        make.size().equalTo(ui::Size{50, 30});
    });
    auto fill = addView(bar);
    fill->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(bar).insets({7, 0, 0, 0}); });
    window->layoutIfNeeded();
    // share: its right edge is 320-5 = 315, so x = 265, and its bottom is 64 with height 30, so y
    // = 34. title runs from 40 to 265-9 = 256, width 216. fill is the bar minus a top inset of 7,
    // giving 0,7,320,57.
    expectFrame(*share, {265, 34, 50, 30}, "share");
    expectFrame(*title, {40, 34, 216, 30}, "title");
    expectFrame(*fill, {0, 7, 320, 57}, "fill");

    // A new bar size follows on the next layout pass.
    bar->setFrame({0, 0, 480, 44});
    // setFrame only schedules the pass; running the loop to idle performs it. At width 480, share
    // x = 475-50 = 425 and title width = 425-9-40 = 376, with y = 44-30 = 14.
    rt::MainLoop::instance().runUntilIdle();
    expectFrame(*share, {425, 14, 50, 30}, "share after resize");
    expectFrame(*title, {40, 14, 376, 30}, "title after resize");
}

TEST_F(LayoutTest, CentringMultipliersAndEqualSizes) {
    // The about page's logo: W/10 below the top, centred, W/3.5555556 square.
    auto logo = addView(window);
    logo->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(window).offset(320 / 10.0);
        make.centerX().equalTo(window);
        // Width and height chained in one statement both take the window width times the
        // multiplier, so side = 320/3.5555556, about 90.
        make.width().height().equalTo(window, LayoutAttribute::Width).multipliedBy(1 / 3.5555556);
    });
    auto twin = addView(window);
    twin->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(logo);
        // The twin matches the logo's size; its centre is the window centre (160,240) moved down
        // 100, so y = 340 - side/2.
        make.center().equalTo(window).centerOffset({0, 100});
    });
    window->layoutIfNeeded();
    const double side = 320 / 3.5555556;
    expectFrame(*logo, {160 - side / 2, 32, side, side}, "logo");
    expectFrame(*twin, {160 - side / 2, 340 - side / 2, side, side}, "twin");
}

TEST_F(LayoutTest, RowsWithFixedSpacingOrFixedLength) {
    // Four share buttons in one row, no gaps, W/8 before the first and after the last.
    auto panel = addView(window, {0, 100, 320, 100});
    auto caption = addView(panel, {0, 0, 320, 20});
    std::vector<std::shared_ptr<ui::View>> buttons;
    for (int i = 0; i < 4; ++i) {
        buttons.push_back(addView(panel));
        buttons.back()->makeConstraints([&](ConstraintMaker& make) {
            make.top().equalTo(caption, LayoutAttribute::Bottom).offset(5);
            make.size().equalTo(ui::Size{44, 44});
        });
    }
    // Spacing 0 and 40 at each end leave 320-80 = 240 for four buttons, so each becomes 60 wide,
    // overriding the 44. y is the caption bottom 20 plus 5, i.e. 25 in panel coordinates.
    ConstraintMaker::distribute(buttons, ui::LayoutAxis::Horizontal, 0, 40, 40);
    std::vector<std::shared_ptr<ui::View>> dots;
    for (int i = 0; i < 3; ++i)
        dots.push_back(addView(panel, {0, 80, 50, 10}));
    // Three fixed 50s between ends of 10 leave 300-150 = 150 for two gaps of 75, so x steps by
    // 125: 10, 135, 260.
    ConstraintMaker::distributeFixedLength(dots, ui::LayoutAxis::Horizontal, 50, 10, 10);
    window->layoutIfNeeded();
    // The row came after the sizes, so it fixes the width: 240 points shared by four.
    for (int i = 0; i < 4; ++i)
        expectFrame(*buttons[i], {40.0 + 60 * i, 25, 60, 44}, "button");
    for (int i = 0; i < 3; ++i)
        expectFrame(*dots[i], {10.0 + 125 * i, 80, 50, 10}, "dot");
}

TEST_F(LayoutTest, LabelsTakeTheirSizeFromTheirText) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(12.5));
    label->setText("所有频道");
    window->addSubview(label);
    label->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(window).offset(-10);
        make.centerY().equalTo(window);
    });
    auto body = std::make_shared<ui::Label>();
    body->setNumberOfLines(0);
    body->setText("下载OmbraTV即可领取免费彩票一注，赶快来领取吧！下载OmbraTV即可领取免费彩票一注，赶快来领取吧！");
    window->addSubview(body);
    body->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(window).inset(16);
        make.top().equalTo(window).offset(50);
    });
    window->layoutIfNeeded();
    // CJK glyphs are one em wide: four of them at 12.5 points make 50.
    ui::Size one = ui::TextLayout::measure("所有频道", ui::Font::systemFont(12.5));
    EXPECT_EQ(one.width, 50);
    // The label is 50 wide; its right edge at 310 puts x at 260, and it is centred on y = 240.
    expectFrame(*label, {320 - 10 - 50, 240 - one.height / 2, 50, one.height}, "one-line label");

    // The body wraps at 320-2*16 = 288. The text must take at least three lines, with 1 point of
    // slack for rounding.
    ui::Size wrapped = ui::TextLayout::measure(body->text(), body->font(), 288, 0);
    double lineHeight = ui::TextLayout::measure("下", body->font()).height;
    EXPECT_GE(wrapped.height, 3 * lineHeight - 1);
    expectFrame(*body, {16, 50, 288, wrapped.height}, "wrapped label");

    // New text resizes at the next layout pass.
    label->setText("今天");
    rt::MainLoop::instance().runUntilIdle();
    // Two glyphs at 12.5 make 25. The right edge stays pinned at 310.
    EXPECT_EQ(label->frame().width(), 25);
    EXPECT_EQ(label->frame().maxX(), 310);
}

TEST_F(LayoutTest, UpdateRemakeAndTheNewestConstraintWins) {
    auto list = addView(window, {5, 5, 5, 5});
    list->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().top().equalTo(window);
        make.height().equalTo(0);
    });
    window->layoutIfNeeded();
    expectFrame(*list, {0, 0, 320, 0}, "closed");

    // An update changes the constant of the same relation in place.
    list->updateConstraints([&](ConstraintMaker& make) { make.height().equalTo(310); });
    // The update rewrote the height relation rather than adding one: left, right, top and height
    // make 4.
    EXPECT_EQ(list->constraints().size(), 4u);
    window->layoutIfNeeded();
    expectFrame(*list, {0, 0, 320, 310}, "open");

    // Over-determined: the newest equalities are kept, the oldest dropped.
    list->makeConstraints([&](ConstraintMaker& make) { make.bottom().equalTo(window).offset(-20); });
    window->layoutIfNeeded();
    expectFrame(*list, {0, 150, 320, 310}, "bottom wins over top");

    // A kept constraint's constant can be changed directly.
    std::shared_ptr<ui::LayoutConstraint> height;
    // remake discards every earlier constraint, so exactly the four made here remain.
    list->remakeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(window).offset(10);
        make.width().equalTo(100);
        height = make.height().equalTo(40).constraint();
        make.top().equalTo(window);
    });
    EXPECT_EQ(list->constraints().size(), 4u);
    window->layoutIfNeeded();
    expectFrame(*list, {10, 0, 100, 40}, "remade");
    // A changed constant is applied on the next idle pass, not immediately.
    height->setConstant(60);
    rt::MainLoop::instance().runUntilIdle();
    expectFrame(*list, {10, 0, 100, 60}, "constant changed");

    // Taken out of its superview, a view forgets its constraints.
    list->removeFromSuperview();
    EXPECT_TRUE(list->constraints().empty());
}

// A superview that takes its content size from constraints, as a paging scroll view does.
class ContentView : public ui::View {
public:
    using ui::View::View;
    bool constraintsDefineContentSize() const override { return true; }
    void constraintsDidSetContentSize(ui::Size s) override { content = s; }
    ui::Size content{-1, -1};
};

TEST_F(LayoutTest, ThreePagesAsWideAsTheirScrollerDefineItsContent) {
    auto scroller = std::make_shared<ContentView>(Rect{0, 0, 320, 142});
    window->addSubview(scroller);
    std::vector<std::shared_ptr<ui::View>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(addView(scroller));
    for (int i = 0; i < 3; ++i) {
        pages[i]->makeConstraints([&](ConstraintMaker& make) {
            make.top().bottom().equalTo(scroller);
            make.height().width().equalTo(scroller);
            // Only the first page pins to the scroller's left and only the last to its right; the
            // middle one chains off its neighbour. Width 320 each gives a content width of 3*320 =
            // 960.
            if (i == 0)
                make.left().equalTo(scroller);
            else
                make.left().equalTo(pages[i - 1], LayoutAttribute::Right);
            if (i == 2)
                make.right().equalTo(scroller);
        });
    }
    window->layoutIfNeeded();
    for (int i = 0; i < 3; ++i)
        expectFrame(*pages[i], {320.0 * i, 0, 320, 142}, "page");
    EXPECT_EQ(scroller->content, (ui::Size{960, 142}));
}

} // namespace
