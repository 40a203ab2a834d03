/*
 * Tests the guide's two drop-down pickers: the day list built from a time, the guide's day keys
 * and titles, and the day and channel pickers placed in a window. The day list gives seven
 * entries, each a whole day after the one before, with "今天" first and two-digit month and day
 * titles after it. PickerTest places each picker full width under a 100-point bar and scales
 * expected sizes by the screen width over 320. It drives the picker with attach, taps, the test
 * clock and pass. Each picker test records every value handed to its callback, so it can check
 * when, and how often, the callback fires.
 */
#include "ListsFixture.h"

#include "browse/CategoryItemCell.h"
#include "browse/CategoryTitleReusableView.h"
#include "browse/ChannelAllView.h"
#include "browse/EpgTimeView.h"
#include "browse/LiveAllViewController.h"
#include "core/ui/BaseLabel.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// 2024-03-01 08:00:00.75 and 2024-12-29 12:00 in Shanghai.
constexpr double kMarch1 = 1709251200.75;
// A whole second, unlike kMarch1, whose .75 fraction checks that the day list truncates its
// starting time.
constexpr double kDec29 = 1735444800;

// The second case crosses the year end, so 12月31日 must be followed by 01月01日 and the month must
// roll over with the day.
TEST(DayListTest, SevenWholeDayStepsFromNowWithTwoDigitTitles) {
    struct Case {
        double now;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {kMarch1, {"今天", "03月02日", "03月03日", "03月04日", "03月05日", "03月06日", "03月07日"}},
        {kDec29, {"今天", "12月30日", "12月31日", "01月01日", "01月02日", "01月03日", "01月04日"}},
    };
    for (const auto& c : cases) {
        // timeDataFrom takes the time as a double and returns a Json array whose entries hold a
        // "title" and an integer "date".
        rt::Json days = EpgTimeView::timeDataFrom(c.now);
        ASSERT_EQ(days.size(), 7u);
        for (size_t k = 0; k < 7; ++k) {
            EXPECT_EQ(days[k]["title"], c.titles[k]) << "row " << k;
            // Checked before get<int64_t>, so a date stored as a double fails here rather than
            // being converted silently.
            ASSERT_TRUE(days[k]["date"].is_number_integer());
            // Each date is the truncated start time plus k whole days. For kMarch1 the fraction is
            // dropped, so row 1 is 1709251200 + 86400 = 1709337600.
            EXPECT_EQ(days[k]["date"].get<int64_t>(), int64_t(c.now) + int64_t(k) * 86400) << "row " << k;
        }
    }
}

// dayKey formats the calendar year, month and day of a time, so days near the year end keep their
// own year whatever week numbering would say.
TEST(DayListTest, GuideDayKeysCarryTheCalendarYear) {
    struct Case {
        double day;
        const char* key;
    };
    // Monday 30 December 2024 already lies in the first week of 2025; the key keeps 2024.
    const std::vector<Case> cases = {
        {kDec29 + 1 * 86400, "2024-12-30"},
        {kDec29 + 2 * 86400, "2024-12-31"},
        {kDec29 + 3 * 86400, "2025-01-01"},
        {1703901600 + 86400, "2023-12-31"}, // a Sunday that some week rules count into 2024
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveAllViewController::dayKey(c.day), c.key);
    // dayTitle(day, now) gives "今天" for a time on the same day as now, even one hour later, and
    // the two-digit month and day otherwise.
    EXPECT_EQ(LiveAllViewController::dayTitle(kDec29 + 3600, kDec29), "今天");
    EXPECT_EQ(LiveAllViewController::dayTitle(kDec29 + 3 * 86400, kDec29), "01月01日");
}

// A picker placed as the guide places it: full width, under a bar 100 points down the window.
class PickerTest : public ListsTest {
protected:
    // The y of the picker's top edge in the window, taken as the bottom of the bar above it.
    static constexpr double kTop = 100;
    // Tall enough that the 310 u list leaves a dimmed strip below it on the widths used here.
    static constexpr double kHeight = 500;

    // Lays the window out at once, so the picker's list has a frame before the first check reads
    // it.
    void place(const std::shared_ptr<ui::View>& picker) {
        picker->setFrame({0, kTop, ui::Screen::bounds().width(), kHeight});
        window->addSubview(picker);
        window->layoutIfNeeded();
    }
    // Taps 20 points above the picker's bottom edge, which lies below the list as long as 310 u
    // stays under 480 points.
    void tapDimmedArea() { tap(ui::Point{20, kTop + kHeight - 20}); }
    // Scale factor for sizes given at 320 points wide; at 375 wide it is 1.171875.
    double u() const { return ui::Screen::bounds().width() / 320; }
};

TEST_F(PickerTest, DayPickerRollsDownPicksAnotherDayAndClosesOnTheDimmedArea) {
    clock->set(kMarch1);
    auto picker = EpgTimeView::create();
    std::vector<double> told;
    picker->setEpgBlcok([&](double t) { told.push_back(t); });
    place(picker);
    // A freshly placed picker is invisible and its list has no height until attach.
    EXPECT_EQ(picker->alpha(), 0);
    EXPECT_EQ(picker->tableView()->height(), 0);

    // disappear on a picker that is already closed must leave it able to open with the next
    // attach.
    picker->disappear(nullptr);
    picker->attach();
    window->layoutIfNeeded();
    EXPECT_EQ(picker->alpha(), 1);
    // The list rolls down to 310 u, which is seven rows of 44 u (308 u) plus 2 u.
    EXPECT_DOUBLE_EQ(picker->tableView()->height(), 310 * u());
    EXPECT_FALSE(picker->tableView()->layer()->animations().empty()) << "the list rolls down";
    // After the roll has finished, no animation is left on the layer, so the next check can tell
    // whether a second attach starts a new one.
    pass(EpgTimeView::kRollDuration);
    picker->attach(); // open already: nothing changes
    EXPECT_TRUE(picker->tableView()->layer()->animations().empty());

    // Rows are 44 u high, so row r is tapped at its middle, kTop + r·row + row/2.
    double row = 44 * u();
    // Lays out before each look-up so the row's cell exists. A missing cell gives clear, which
    // then fails the colour comparison instead of dereferencing null.
    auto colourOf = [&](int r) {
        window->layoutIfNeeded();
        auto cell = picker->tableView()->cellForRowAtIndexPath({0, r});
        return cell ? cell->textLabel()->textColor() : ui::Color::clear();
    };
    // The chosen day (today on first open) is drawn blue and the other days dark grey.
    EXPECT_EQ(colourOf(0), ui::Color::fromHex("#2f90e6"));
    EXPECT_EQ(colourOf(3), ui::Color::fromHex("#050505"));
    // Tapping the day that is already chosen neither reports nor closes the picker.
    tap(ui::Point{50, kTop + row / 2});
    pass(EpgTimeView::kRollDuration);
    EXPECT_TRUE(told.empty()) << "today is already chosen";
    EXPECT_EQ(picker->alpha(), 1);

    // Row 3 reports the truncated kMarch1 plus three days, 1709251200 + 259200 = 1709510400,
    // before the roll-up starts.
    tap(ui::Point{50, kTop + 3 * row + row / 2});
    ASSERT_EQ(told.size(), 1u) << "told at once";
    EXPECT_EQ(told[0], double(int64_t(kMarch1) + 3 * 86400));
    clock->set(kMarch1 + 5000); // the list keeps the times it was made with
    pass(EpgTimeView::kRollDuration);
    // A choice closes the picker once the roll duration has passed.
    EXPECT_EQ(picker->alpha(), 0);
    EXPECT_EQ(told.size(), 1u) << "closing after a choice says nothing more";

    // The picker reopens with the same list, so the chosen day it marks is the day tapped earlier.
    picker->attach();
    pass(EpgTimeView::kRollDuration);
    EXPECT_EQ(colourOf(3), ui::Color::fromHex("#2f90e6")) << "the colours moved to the chosen day";
    EXPECT_EQ(colourOf(0), ui::Color::fromHex("#050505"));
    tap(ui::Point{50, kTop + row / 2});
    ASSERT_EQ(told.size(), 2u);
    // Still the truncated kMarch1 even though the clock moved 5000 seconds before this attach, so
    // reopening does not rebuild the list.
    EXPECT_EQ(told[1], double(int64_t(kMarch1)));
    pass(EpgTimeView::kRollDuration);

    picker->attach();
    pass(EpgTimeView::kRollDuration);
    // The dimmed area closes the picker by rolling the list up, and the report comes only once the
    // roll has finished.
    tapDimmedArea();
    EXPECT_EQ(told.size(), 2u) << "not before the list has rolled up";
    pass(EpgTimeView::kRollDuration);
    EXPECT_EQ(picker->alpha(), 0);
    ASSERT_EQ(told.size(), 3u);
    // 0 is the value handed over when the picker closes without a new day.
    EXPECT_EQ(told[2], 0);

    picker->attach();
    // Setting alpha to 0 while the picker is open collapses the list at once, with no roll and no
    // report afterwards.
    picker->setAlpha(0);
    EXPECT_EQ(picker->alpha(), 0);
    EXPECT_EQ(picker->tableView()->height(), 0) << "closed at once";
    pass(EpgTimeView::kRollDuration);
    EXPECT_EQ(told.size(), 3u);
}

// Three categories in display order. The first has four channels, so it fills one row of three and
// starts a second, and the third has none, so it has a header but no items.
std::vector<CategoryModel> categories() {
    auto channel = [](int64_t id, const char* name) {
        ChannelModel c;
        c.channel_id = id;
        c.channel_name = name;
        return c;
    };
    CategoryModel cctv{
        1, "央视", {channel(1, "CCTV-1"), channel(2, "CCTV-2"), channel(5, "CCTV-5"), channel(6, "CCTV-6")}};
    CategoryModel local{2, "卫视", {channel(20, "湖南卫视")}};
    CategoryModel empty{3, "地方", {}};
    return {cctv, local, empty};
}

TEST_F(PickerTest, ChannelPickerListsChannelsByCategoryThreeToARowAndHandsOverAChoiceAtOnce) {
    auto picker = ChannelAllView::create();
    std::vector<std::optional<ChannelModel>> told;
    // A value means a tapped channel, and nullopt means the picker closed without a choice.
    picker->setChannelBlcok([&](std::optional<ChannelModel> c) { told.push_back(c); });
    place(picker);
    // The data is set before attach, so the first roll-down already shows all three sections.
    picker->setCategoryData(categories());
    picker->attach();
    window->layoutIfNeeded();
    pass(ChannelAllView::kRollDuration);
    auto collection = picker->collectionView();
    // Same 310 u list height as the day picker.
    EXPECT_DOUBLE_EQ(collection->height(), 310 * u());
    EXPECT_EQ(collection->numberOfSections(), 3);
    EXPECT_EQ(collection->numberOfItemsInSection(2), 0) << "a category without channels keeps its header only";

    // Null when the cell at that index is not on screen or is not a CategoryItemCell.
    auto cell = [&](int s, int i) {
        return std::dynamic_pointer_cast<CategoryItemCell>(collection->cellForItemAtIndexPath({s, i}));
    };
    ASSERT_TRUE(cell(0, 0) && cell(0, 2) && cell(0, 3));
    // With no earlier choice, the first channel of the first category is marked as chosen: blue
    // background and white title.
    EXPECT_TRUE(cell(0, 0)->isSelected()) << "the guide's first channel is marked";
    EXPECT_EQ(cell(0, 0)->backgroundColor(), ui::Color::fromHex("#2f90e6"));
    EXPECT_EQ(cell(0, 0)->titleLabel()->textColor(), ui::Color::white());
    ui::Rect first = cell(0, 0)->frame(), third = cell(0, 2)->frame();
    EXPECT_DOUBLE_EQ(third.y(), first.y()) << "three to a row";
    // The third cell ends 9 points, unscaled, inside the collection's right edge, within half a
    // point of rounding.
    EXPECT_NEAR(third.maxX(), collection->width() - 9, 0.5);
    // The fourth channel wraps onto a second row.
    EXPECT_GT(cell(0, 3)->frame().y(), first.y());
    auto header = std::dynamic_pointer_cast<CategoryTitleReusableView>(
        collection->supplementaryViewForElementKind(ui::CollectionView::kSectionHeader, 1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "卫视");
    renderToFile(*picker, "channel_picker_alone");

    // Cell (0, 2) is the third CCTV channel, id 5. It is reported at once while the picker is
    // still visible, and the picker fades out after the roll.
    tap(cell(0, 2));
    ASSERT_EQ(told.size(), 1u) << "told at once, while the list rolls up";
    ASSERT_TRUE(told[0].has_value());
    EXPECT_EQ(told[0]->channel_id, 5);
    EXPECT_EQ(picker->alpha(), 1);
    pass(ChannelAllView::kRollDuration);
    EXPECT_EQ(picker->alpha(), 0);
    EXPECT_EQ(told.size(), 1u) << "the closing says nothing";

    picker->attach();
    pass(ChannelAllView::kRollDuration);
    // On reopening, the mark has moved to the tapped channel and left the first one.
    EXPECT_TRUE(cell(0, 2)->isSelected()) << "the tapped channel keeps the mark";
    EXPECT_FALSE(cell(0, 0)->isSelected());
    tapDimmedArea();
    pass(ChannelAllView::kRollDuration);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].has_value());

    // A second close while already closed sends nothing and leaves the count at two.
    picker->disappear(nullptr); // closed: nothing happens
    pass(ChannelAllView::kRollDuration);
    EXPECT_EQ(told.size(), 2u);
}

} // namespace
