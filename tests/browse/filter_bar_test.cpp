/*
 * Tests the segmented filter bar in two ways: its layout arithmetic directly through
 * QuinSegmentGeometry, and the control LiveAllViewController::makeFilterBar builds, placed in a
 * window and tapped. The geometry cases give indicator, filler and divider frames, and the segment
 * under an x, for fixed and dynamic widths. The bar tests log the target action and
 * indexChangeBlock into one list in the order they fire. From that list they check selection,
 * cancelling, which notice comes and when, the stripe's jump and slide, arrows, titles and taps
 * past the content.
 */
#include "ListsFixture.h"

#include "browse/LiveAllViewController.h"
#include "browse/QuinScrollView.h"
#include "browse/QuinSegmentGeometry.h"
#include "browse/QuinSegmentedControl.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Formats a rect for failure messages.
std::string str(const ui::Rect& r) {
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", " +
           std::to_string(r.height()) + ")";
}

TEST(QuinSegmentGeometryTest, IndicatorFramesByStyleLocationAndWidths) {
    struct Case {
        const char* name;
        int style;
        int location;
        bool dynamic;
        ui::EdgeInsets insets;
        int index;
        double titleWidth;
        ui::Rect expected;
    };
    // Fixed: segments 100 wide; dynamic: 60, 100, 40. The bar is 40 high, indicator 5 thick.
    const std::vector<Case> cases = {
        {"stripe under the title", 0, 1, false, {}, 1, 50, {125, 35, 50, 5}},
        {"stripe under the title, top", 0, 0, false, {}, 1, 50, {125, 0, 50, 5}},
        {"title wider than its segment: the whole segment", 0, 1, false, {}, 1, 120, {100, 35, 100, 5}},
        {"stripe with insets", 0, 1, false, {2, 4, 3, 6}, 0, 50, {29, 38, 44, 5}},
        {"stripe as wide as the segment", 1, 1, false, {}, 2, 50, {200, 35, 100, 5}},
        {"box style: the segment", 2, 1, false, {}, 1, 50, {100, 35, 100, 5}},
        {"no location: at the top edge", 1, 2, false, {}, 1, 50, {100, 0, 100, 5}},
        {"triangle", 3, 1, false, {}, 1, 50, {145, 35, 10, 5}},
        {"dynamic widths", 0, 1, true, {}, 1, 50, {60, 35, 100, 5}},
        {"dynamic widths with insets", 1, 1, true, {0, 4, 3, 6}, 2, 50, {164, 38, 34, 8}},
    };
    // With fixed widths segment 1 spans 100 to 200: a 50-wide title stripe is centred at 100 +
    // (100 - 50) / 2 = 125 and sits at the bottom, 40 - 5 = 35. The triangle is 10 wide, centred
    // on 150, so it starts at 145. With dynamic widths segment 1 starts after segment 0's 60 and
    // is 100 wide.
    for (const auto& c : cases) {
        QuinSegmentGeometry g;
        g.dynamicWidths = c.dynamic;
        g.segmentWidth = 100;
        g.widths = {60, 100, 40};
        g.height = 40;
        g.style = c.style;
        g.location = c.location;
        g.indicatorHeight = 5;
        g.indicatorInsets = c.insets;
        ui::Rect got = g.indicatorFrame(c.index, c.titleWidth);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << str(got);
    }
}

TEST(QuinSegmentGeometryTest, BoxDividerAndTheSegmentUnderATouch) {
    QuinSegmentGeometry fixed;
    fixed.segmentWidth = 187.5;
    fixed.height = 37.5;
    fixed.indicatorHeight = 1;
    // The fixed filler of segment 1 is that whole segment, from 187.5 to 375, at full height.
    EXPECT_EQ(fixed.fillerFrame(1), (ui::Rect{187.5, 0, 187.5, 37.5}));
    // The divider is 1 wide and centred on the boundary, 187.5 - 0.5 = 187; it leaves 8 above and
    // below, so it is 37.5 - 16 = 21.5 tall.
    EXPECT_EQ(fixed.dividerFrame(1, 1), (ui::Rect{187, 8, 1, 21.5}));

    QuinSegmentGeometry dynamic;
    dynamic.dynamicWidths = true;
    dynamic.widths = {60, 100, 40};
    dynamic.height = 40;
    // Dynamic segment 2 starts at 60 + 100 = 160 and is 40 wide.
    EXPECT_EQ(dynamic.fillerFrame(2), (ui::Rect{160, 0, 40, 40}));

    struct Case {
        bool dynamic;
        double x;
        int segment;
    };
    const std::vector<Case> cases = {
        {false, 0, 0},
        {false, 187.4, 0},
        {false, 187.5, 1},
        {false, 374, 1},
        {false, 400, 2}, // past the last
                         // segment: the caller
                         // selects nothing
        {true, 0.5, 0},
        {true, 60, 0},
        {true, 60.5, 1},
        {true, 159, 1},
        {true, 161, 2},
        {true, 250, 3},
    };
    // In fixed widths 187.5 already belongs to segment 1. In dynamic widths an x of exactly 60
    // still counts for segment 0, and anything past the 200 total gives 3, the number of segments.
    for (const auto& c : cases)
        EXPECT_EQ((c.dynamic ? dynamic : fixed).segmentAt(c.x), c.segment)
            << (c.dynamic ? "dynamic" : "fixed") << " x " << c.x;
    // A default geometry has no segments.
    QuinSegmentGeometry none;
    EXPECT_EQ(none.segmentAt(10), -1) << "no segments, no width";
}

// The guide's own bar on a 375-point screen, in a window so taps reach it.
class FilterBarTest : public ListsTest {
protected:
    // The bar is w/10 tall at y 100, so taps go to its vertical middle, 100 + w/20.
    void SetUp() override {
        ListsTest::SetUp();
        w = ui::Screen::bounds().width();
        bar = LiveAllViewController::makeFilterBar(w, "CCTV-1 综合");
        // The action logs the index read back from the control and the block logs its argument;
        // both append to events, so their order is kept.
        bar->addTarget(
            [this](ui::Control& c) {
                events.push_back("action:" +
                                 std::to_string(static_cast<QuinSegmentedControl&>(c).selectedSegmentIndex()));
            },
            ui::ValueChanged);
        bar->indexChangeBlock = [this](int i) { events.push_back("block:" + std::to_string(i)); };
        bar->setFrame({0, 100, w, w / 10});
        window->addSubview(bar);
        window->layoutAndDisplayIfNeeded();
    }

    void tapSegment(int i) {
        // Taps the centre of half i: w/4 for the left half, 3w/4 for the right.
        tap(ui::Point{w / 4 + i * w / 2, 100 + w / 20});
        window->layoutAndDisplayIfNeeded();
    }

    // Returns the stripe layer's animation on the given key path, or null if there is none.
    const ui::Animation* stripeAnimation(const char* key) const {
        for (auto* a : bar->selectionIndicatorStripLayer()->animations())
            if (a->keyPath == key)
                return a;
        return nullptr;
    }

    double w = 0;
    std::shared_ptr<QuinSegmentedControl> bar;
    std::vector<std::string> events;
};

TEST_F(FilterBarTest, TheGuideBarHasTwoHalvesADividerAndAnArrowAfterEachTitle) {
    // On a 375-point screen h is 37.5, so the divider is {187, 8, 1, 21.5}, as in the geometry
    // test.
    double h = w / 10;
    EXPECT_DOUBLE_EQ(bar->segmentWidth(), w / 2);
    EXPECT_FALSE(bar->selectionIndicatorStripLayer()->hasSuperlayer()) << "nothing selected, no stripe";

    auto& sublayers = bar->scrollView()->layer()->sublayers();
    std::vector<ui::Rect> dividers;
    // Dividers are picked out among the scroll view's sublayers by their #dbdbdb background.
    for (auto& l : sublayers)
        if (l->backgroundColor() == ui::Color::fromHex("#dbdbdb"))
            dividers.push_back(l->frame());
    ASSERT_EQ(dividers.size(), 1u);
    EXPECT_EQ(dividers[0], (ui::Rect{w / 2 - 0.5, 8, 1, h - 16}));

    ASSERT_EQ(bar->titleLayers().size(), 2u);
    ASSERT_EQ(bar->arrowViews().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        ui::Rect title = bar->titleLayers()[size_t(i)]->frame();
        EXPECT_NEAR(title.midX(), w / 4 + i * w / 2, 1) << "title " << i << " centred in its half";
        ui::Rect arrow = bar->arrowViews()[size_t(i)]->frame();
        // 0.0625 of 375 is 23.4375 points.
        EXPECT_DOUBLE_EQ(arrow.width(), w * 0.0625);
        EXPECT_DOUBLE_EQ(arrow.x(), title.maxX()) << "arrow " << i << " right after the text";
        EXPECT_DOUBLE_EQ(arrow.midY(), h / 2);
        EXPECT_EQ(bar->arrowViews()[size_t(i)]->transform(), ui::Transform::identity()) << "at rest";
        EXPECT_EQ(bar->titleLayers()[size_t(i)]->string().attributesAt(0).foregroundColor,
                  ui::Color::fromHex("#333333"));
    }

    tapSegment(1);
    ASSERT_TRUE(bar->selectionIndicatorStripLayer()->hasSuperlayer());
    // The stripe is 1 point thick at the bottom, under the whole right half.
    EXPECT_EQ(bar->selectionIndicatorStripLayer()->frame(), (ui::Rect{w / 2, h - 1, w / 2, 1}));
    EXPECT_EQ(bar->arrowViews()[1]->transform(), ui::Transform::rotation(std::numbers::pi)) << "turned over";
    EXPECT_EQ(bar->arrowViews()[0]->transform(), ui::Transform::identity());
    // Passes when the arrow's layer has a transform animation, or any animation at all.
    EXPECT_EQ(bar->arrowViews()[1]->layer()->animationForKey("transform") != nullptr ||
                  !bar->arrowViews()[1]->layer()->animations().empty(),
              true)
        << "the turn is animated";
    // The selected title takes #2f90e6, the blue the selected channel chip also uses.
    EXPECT_EQ(bar->titleLayers()[1]->string().attributesAt(0).foregroundColor, ui::Color::fromHex("#2f90e6"));
    renderToFile(*bar, "filter_bar_day_selected");
}

TEST_F(FilterBarTest, TapsSelectCancelAndNotifyInOrder) {
    struct Case {
        const char* name;
        bool cancelEnabled;
        int before;
        int tapped;
        int after;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"first tap", true, -1, 0, 0, {"action:0", "block:0"}},
        {"other segment", true, 0, 1, 1, {"action:1", "block:1"}},
        {"selected segment cancels", true, 0, 0, -1, {"action:-1", "block:-1"}},
        {"selected segment without cancel", false, 1, 1, 1, {}},
        {"other segment without cancel", false, 1, 0, 0, {"action:0", "block:0"}},
    };
    for (const auto& c : cases) {
        bar->cancelEnabled = c.cancelEnabled;
        // Setting the starting index in code sends no notice, and events is cleared after it
        // anyway.
        bar->setSelectedSegmentIndex(c.before);
        events.clear();
        tapSegment(c.tapped);
        EXPECT_EQ(bar->selectedSegmentIndex(), c.after) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        // The stripe is in the layer tree exactly when a segment is selected.
        EXPECT_EQ(bar->selectionIndicatorStripLayer()->hasSuperlayer(), c.after >= 0) << c.name;
    }
}

TEST_F(FilterBarTest, AStripeJumpsIntoPlaceThenSlidesLinearlyAfterTheOwnerHears) {
    tapSegment(0);
    // Coming from no selection there is no position animation: the stripe jumps straight to x 0.
    EXPECT_EQ(stripeAnimation("position"), nullptr) << "from nothing selected it jumps";
    EXPECT_EQ(bar->selectionIndicatorStripLayer()->frame().x(), 0);

    bool movedBeforeNotice = true;
    // The block records whether the stripe had already left x 0 when it ran; false means the owner
    // was told before the stripe moved.
    bar->indexChangeBlock = [&](int) { movedBeforeNotice = bar->selectionIndicatorStripLayer()->frame().x() != 0; };
    tapSegment(1);
    EXPECT_FALSE(movedBeforeNotice) << "the owner hears first";
    const ui::Animation* slide = stripeAnimation("position");
    ASSERT_NE(slide, nullptr);
    EXPECT_DOUBLE_EQ(slide->duration, QuinSegmentedControl::kIndicatorSlideDuration);
    EXPECT_EQ(slide->timing, ui::TimingFunction::Linear);
    // The layer's model frame is already on the right half while the slide animation runs.
    EXPECT_DOUBLE_EQ(bar->selectionIndicatorStripLayer()->frame().x(), w / 2);
}

TEST_F(FilterBarTest, SelectionInCodeNeverNotifiesAndWithoutASuperviewOnlyTheBlockHears) {
    bar->setSelectedSegmentIndex(1);
    // Even an animated selection made in code gives no notice.
    bar->setSelectedSegmentIndex(0, true);
    bar->setSelectedSegmentIndex(-1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(bar->selectionIndicatorStripLayer()->hasSuperlayer()) << "-1 takes the indicator away at once";

    bar->removeFromSuperview();
    // Off the window, a notice reaches indexChangeBlock but not the ValueChanged target.
    bar->notifyForSegmentChangeToIndex(1);
    EXPECT_EQ(events, std::vector<std::string>{"block:1"});
}

TEST_F(FilterBarTest, ANewTitleShowsAtTheNextDrawWithBothArrowsAtRest) {
    tapSegment(0);
    // Renames the selected segment 0 and then deselects it, so at the next draw both arrows must
    // be back at rest.
    bar->setSegmentTitle("湖南卫视", bar->selectedSegmentIndex());
    bar->setSelectedSegmentIndex(-1);
    window->layoutAndDisplayIfNeeded();
    ASSERT_EQ(bar->titleLayers().size(), 2u);
    EXPECT_EQ(bar->titleLayers()[0]->string().string(), "湖南卫视");
    for (auto& arrow : bar->arrowViews())
        EXPECT_EQ(arrow->transform(), ui::Transform::identity());
    bar->setSegmentTitle("x", 5); // outside the titles: ignored
    EXPECT_EQ(bar->sectionTitles().size(), 2u);
}

TEST_F(FilterBarTest, ATapPastTheLastSegmentSelectsNothing) {
    // Two narrow segments in a wide bar: the content ends before the bar does.
    bar->setSegmentWidthStyle(QuinSegmentedControl::WidthStyleDynamic);
    bar->setNeedsLayout();
    window->layoutAndDisplayIfNeeded();
    // Dynamic widths fit the two titles, so the content is narrower than w and a tap at w - 5 lies
    // past it.
    ASSERT_LT(bar->totalSegmentedControlWidth(), w);
    tap(ui::Point{w - 5, 100 + w / 20});
    EXPECT_EQ(bar->selectedSegmentIndex(), -1);
    EXPECT_TRUE(events.empty());

    // No segments at all, in either width style: nothing lies under the finger, so nothing is cancelled either.
    for (int style : {QuinSegmentedControl::WidthStyleDynamic, QuinSegmentedControl::WidthStyleFixed}) {
        // With cancel on and nothing selected, events is never cleared in this loop, so both
        // styles together must log nothing.
        bar->cancelEnabled = true;
        bar->setSectionTitles(std::vector<std::string>{});
        bar->setSegmentWidthStyle(style);
        bar->setSelectedSegmentIndex(-1);
        bar->setNeedsLayout();
        window->layoutAndDisplayIfNeeded();
        // Taps where the left half was.
        tap(ui::Point{w / 4, 100 + w / 20});
        EXPECT_EQ(bar->selectedSegmentIndex(), -1) << style;
        EXPECT_TRUE(events.empty()) << style << ": no -1 for a tap on nothing";
    }
}

} // namespace
