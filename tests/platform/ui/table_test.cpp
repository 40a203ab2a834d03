/*
 * Exercises TableView against one object that serves as both data source and delegate, counting
 * the cells it creates and recording each select and deselect it is told of. Every test starts
 * from a 320x440 table in the fixture's window, laid out once so its first screen of 44-point rows
 * already exists. Tests drive it by setting offsets and insets, reloading after changing row
 * counts, tapping cells directly or through a touch simulator, and advancing the fixture's loop so
 * deferred refresh work runs. Assertions read back geometry, visible and pooled cells, selection
 * state, rendered pixels and the recorded delegate calls.
 */
#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"

#include <cmath>
#include <set>

namespace {

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

// Sections of rows with fixed counts; counts every cell it makes and every delegate call.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // One entry per section, each its row count; the default is one section of 30 rows. Tests
    // reassign it before a reload so the table reads the new counts.
    std::vector<int> counts{30};
    // Rises only when the pool had no cell to give, so it counts cells created, not cells shown.
    int made = 0;
    // Delegate notifications in order, written as "select [s,r]" or "deselect [s,r]".
    std::vector<std::string> calls;
    // When set, every proposed selection is turned into this path instead.
    std::optional<IndexPath> redirect;
    // When true, willSelect answers nullopt and the tap selects nothing; it is checked before
    // redirect.
    bool refuse = false;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(counts.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return counts[static_cast<size_t>(s)]; }
    // Dequeues by the "Row" identifier first and builds a Value1 cell only when that fails; the
    // texts are set every time because a reused cell still shows the row it held before.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        auto cell = table.dequeueReusableCell("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(ui::TableViewCellStyle::Value1, "Row");
            ++made;
        }
        cell->textLabel()->setText("row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
        // Only row 0 gets a detail, which the Value1 layout test needs for a detail label of
        // non-zero width.
        cell->detailTextLabel()->setText(ip.row == 0 ? "3.25M" : "");
        return cell;
    }
    // Only section 1 is titled; the empty title of every other section gives a zero-height header,
    // as the section test checks.
    std::string titleForHeaderInSection(TableView&, int s) override { return s == 1 ? "第二组" : ""; }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        if (refuse)
            return std::nullopt;
        return redirect ? redirect : std::optional<IndexPath>(ip);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { calls.push_back("select " + ip.text()); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls.push_back("deselect " + ip.text());
    }
};

class TableTest : public UiTest {
protected:
    // Both roles go to the same Rows object, and laying out the window creates rows 0 to 9 before
    // any test body runs.
    void SetUp() override {
        UiTest::SetUp();
        table = std::make_shared<TableView>(ui::Rect{0, 0, 320, 440});
        rows = std::make_shared<Rows>();
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    // Keeps rows only and drops the section, so it is meaningful only in the single-section tests
    // that use it.
    std::set<int> visibleRows() const {
        std::set<int> out;
        for (auto& ip : table->indexPathsForVisibleRows())
            out.insert(ip.row);
        return out;
    }
    // A finger that lands on the row's content and lifts there.
    void tap(const std::shared_ptr<TableViewCell>& cell) {
        // Touches go straight to the content view's handlers, bypassing hit testing and gesture
        // recognisers; the point (5,5) inside the content view becomes the touch's window
        // location.
        auto target = cell->contentView();
        ui::Touch t{ui::TouchPhase::Began, target->convertPointToWindow({5, 5}), {}, 1, 0, target};
        target->touchesBegan(t);
        t.phase = ui::TouchPhase::Ended;
        target->touchesEnded(t);
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableTest, VisibleCellsFollowTheScrollOffsetAndAreReused) {
    // 30 rows of 44 points make 1320.
    EXPECT_EQ(table->contentSize().height, 30 * 44);
    EXPECT_EQ(visibleRows(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})); // 440 points of 44-point rows
    EXPECT_EQ(rows->made, 10);
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "row 0.0");
    EXPECT_EQ(first->frame(), (ui::Rect{0, 0, 320, 44}));

    // The visible band runs 22 to 462 and so reaches into row 10 (440 to 484): one more cell is
    // made.
    table->setContentOffset({0, 22}); // half a row down: rows 0 to 10 show
    EXPECT_EQ(visibleRows().size(), 11u);
    EXPECT_EQ(rows->made, 11);

    // At 880 the band is 880 to 1320, exactly rows 20 to 29, the last screen.
    table->setContentOffset({0, 44 * 20});
    EXPECT_EQ(*visibleRows().begin(), 20);
    EXPECT_EQ(*visibleRows().rbegin(), 29);
    EXPECT_EQ(rows->made, 11); // every new row came from the pool
    // Row 0 has scrolled out, so the table holds no cell for it.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 25})->textLabel()->text(), "row 0.25");
    // Ten cells are on screen and the eleventh waits in the pool, so the two together equal the 11
    // made.
    EXPECT_EQ(table->reusePoolSize("Row"), 1u);
    EXPECT_EQ(table->visibleCells().size() + table->reusePoolSize("Row"), 11u);
}

TEST_F(TableTest, SectionsHeadersAndRowHeightsPlaceTheRows) {
    // Section 0 has rows 0 to 88 and a footer to 98 but no header; section 1 has a 22-point header
    // from 98 to 120, rows to 252 and its own footer to 262.
    rows->counts = {2, 3};
    table->setSectionFooterHeight(10);
    table->reloadData();
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0);                 // no title: no header
    EXPECT_EQ(table->rectForHeaderInSection(1), (ui::Rect{0, 98, 320, 22})); // a titled plain header
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 120);
    EXPECT_EQ(table->contentSize().height, 2 * 44 + 10 + 22 + 3 * 44 + 10);
    auto header = table->headerViewForSection(1);
    ASSERT_TRUE(header);
    // y 125 lies in row {1,0} (120 to 164); y 100 lies in section 1's header, which is no row.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 125}), (IndexPath{1, 0}));
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 100}).has_value());
}

// Section 1 is titled: its header starts at 10 * 44 = 440 and its rows end at 440 + 22 + 20 * 44 = 1342.
TEST_F(TableTest, APlainTablePinsTheCurrentSectionsHeaderUntilTheNextSectionPushesItAway) {
    rows->counts = {10, 20, 5};
    table->reloadData();
    struct Case {
        double offset;
        double insetTop;
        std::optional<double> headerY; // where section 1's header view is, if shown
    };
    // At 1330 the 22-point header may not pass its section's end at 1342, so it stops at 1320; at
    // offset 0 it begins at 440, the view's bottom edge, and is not shown. With a 50-point inset
    // it pins at offset plus inset.
    const Case cases[] = {
        {0, 0, std::nullopt},    // the section is below the view
        {100, 0, 440},           // in view at its own place
        {600, 0, 600},           // pinned at the top edge
        {1000, 0, 1000},         //   and still while its rows pass
        {1330, 0, 1320},         // the next section pushes it up
        {1400, 0, std::nullopt}, // gone with its section
        {600, 50, 650},          // pinned under the top inset (a refreshing header)
    };
    for (const auto& c : cases) {
        // Each case sets its own inset, so no case depends on the one before it.
        table->setContentInset({c.insetTop, 0, 0, 0});
        table->setContentOffset({0, c.offset});
        table->layoutIfNeeded();
        auto header = table->headerViewForSection(1);
        ASSERT_EQ(header != nullptr, c.headerY.has_value()) << "offset " << c.offset;
        if (!header)
            continue;
        EXPECT_EQ(header->frame(), (ui::Rect{0, *c.headerY, 320, 22})) << "offset " << c.offset;
        EXPECT_EQ(table->rectForHeaderInSection(1).y(), 440) << "the section's own place does not move";
        // The header is in front of the rows it covers.
        auto& subs = table->subviews();
        // Finds a view's position in the table's subview list; being random-access iterators, two
        // positions compare by order, and the header must come after every visible cell.
        auto at = [&](const ui::View* v) {
            return std::find_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; });
        };
        for (auto& cell : table->visibleCells())
            EXPECT_LT(at(cell.get()), at(header.get()));
    }

    // A grouped table scrolls its headers with the rows.
    auto grouped = std::make_shared<TableView>(ui::Rect{0, 0, 320, 440}, ui::TableViewStyle::Grouped);
    grouped->setDataSource(rows);
    grouped->setDelegate(rows);
    window->addSubview(grouped);
    window->layoutIfNeeded();
    // At 100 points past the header's own place a pinning table would still show it; the grouped
    // one must not.
    double own = grouped->rectForHeaderInSection(1).y();
    grouped->setContentOffset({0, own + 100});
    grouped->layoutIfNeeded();
    EXPECT_EQ(grouped->headerViewForSection(1), nullptr);
}

TEST_F(TableTest, Value1CellsPutTheDetailAtTheRightBeforeTheAccessory) {
    // Row 0 is the row Rows gives a detail, so the detail label has width to check.
    auto cell = table->cellForRowAtIndexPath({0, 0});
    // The accessory takes room on the right, which narrows the content view below the table's 320.
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->layoutIfNeeded();
    auto detail = cell->detailTextLabel()->frame();
    EXPECT_GT(detail.width(), 0);
    EXPECT_LE(detail.maxX(), cell->contentView()->frame().maxX());
    EXPECT_LT(cell->contentView()->frame().width(), 320);
    EXPECT_EQ(cell->textLabel()->frame().x(), 15);

    auto subtitle = std::make_shared<TableViewCell>(ui::TableViewCellStyle::Subtitle, "S");
    subtitle->textLabel()->setText("标题");
    subtitle->detailTextLabel()->setText("detail");
    subtitle->layoutIfNeeded();
    // Subtitle places the detail under the title, so the detail's bottom edge is lower.
    EXPECT_LT(subtitle->textLabel()->frame().maxY(), subtitle->detailTextLabel()->frame().maxY());
    auto plain = std::make_shared<TableViewCell>(ui::TableViewCellStyle::Default, "D");
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
}

TEST_F(TableTest, TapsSelectOneRowAndTheDelegateMayRedirectOrRefuse) {
    tap(table->cellForRowAtIndexPath({0, 2}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    tap(table->cellForRowAtIndexPath({0, 3}));
    // Moving the selection reports the old row's deselect before the new row's select.
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"select [0,2]", "deselect [0,2]", "select [0,3]"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    // Tapping row 4 now selects row 5 instead.
    rows->redirect = IndexPath{0, 5};
    tap(table->cellForRowAtIndexPath({0, 4}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    rows->redirect.reset();
    // A refused tap leaves the previous selection, row 5, in place.
    rows->refuse = true;
    tap(table->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));

    // A selected row scrolled out and back in is still drawn selected.
    table->setContentOffset({0, 44 * 20});
    table->setContentOffset({0, 0});
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 5})->isSelected());
}

TEST_F(TableTest, ReloadForgetsTheSelectionAndKeepsTheRules) {
    // Selects in code with no animation and no scroll; unlike a tap, this reaches no delegate
    // method.
    table->selectRowAtIndexPath({0, 1}, false, ui::TableViewScrollPosition::None);
    EXPECT_TRUE(rows->calls.empty()); // selection in code tells nobody
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    for (auto& cell : table->visibleCells())
        EXPECT_FALSE(cell->isSelected()) << cell->textLabel()->text();

    // With multiple selection each tap adds its row and tapping a selected row removes it again.
    table->setAllowsMultipleSelection(true);
    tap(table->cellForRowAtIndexPath({0, 1}));
    tap(table->cellForRowAtIndexPath({0, 4}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}, {0, 4}}));
    tap(table->cellForRowAtIndexPath({0, 1})); // a second tap takes it back
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 4}}));

    // With selection off a tap changes nothing, and the earlier selection of row 4 survives until
    // the reload.
    table->setAllowsSelection(false);
    tap(table->cellForRowAtIndexPath({0, 6}));
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 1u);
    // Only three rows remain, so the reload leaves three visible cells and no selection.
    rows->counts = {3};
    table->reloadData();
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

// Rows are divided by lines 15 points in; a grouped section's last row has none, also once a change of the
// section's length makes a row on screen its last.
TEST_F(TableTest, RowsAreDividedByInsetLinesThatAGroupedSectionEndsWithout) {
    // Whether the row's bottom pixel row shows the separator's colour at x (in points), at scale 2.
    auto lineAt = [](TableView& t, const IndexPath& ip, double x) {
        // Renders the whole table at scale 2 and samples the row's last device pixel row: for row
        // {0,0}, maxY 44 gives pixel y 87, and x 30 gives pixel x 60.
        auto picture = ui::renderImage(t, 2);
        ui::Color c = picture->pixelAt(int(x * 2), int(t.rectForRowAtIndexPath(ip).maxY() * 2) - 1);
        ui::Color line = ui::Color::rgb255(200, 199, 204);
        // Each channel must lie within 0.02 of the separator colour.
        return std::abs(c.r - line.r) < 0.02 && std::abs(c.g - line.g) < 0.02 && std::abs(c.b - line.b) < 0.02;
    };
    struct Case {
        ui::TableViewStyle style;
        std::vector<IndexPath> lined, bare;
    };
    // Plain tables line every row including each section's last; grouped ones leave the last row
    // of each section, {0,2} and {1,0}, bare.
    const std::vector<Case> cases = {
        {ui::TableViewStyle::Plain, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, {}},
        {ui::TableViewStyle::Grouped, {{0, 0}, {0, 1}}, {{0, 2}, {1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style == ui::TableViewStyle::Plain ? "plain" : "grouped");
        auto t = std::make_shared<TableView>(ui::Rect{0, 0, 320, 440}, c.style);
        // Both tables share the one Rows object, so the counts are reset for each; only the data
        // source is set.
        rows->counts = {3, 1};
        t->setDataSource(rows);
        window->addSubview(t);
        t->reloadData();
        for (const auto& ip : c.lined) {
            // x 30 is past the 15-point inset; x 5 lies inside it.
            EXPECT_TRUE(lineAt(*t, ip, 30)) << ip.text();
            EXPECT_FALSE(lineAt(*t, ip, 5)) << ip.text() << ": inset";
        }
        for (const auto& ip : c.bare)
            EXPECT_FALSE(lineAt(*t, ip, 30)) << ip.text();
        if (c.style == ui::TableViewStyle::Grouped) {
            // Only row {0,0} is reloaded, yet row {0,1}, untouched and on screen, has become the
            // section's last and must lose its line.
            rows->counts = {2, 1};
            t->reloadRowsAtIndexPaths({{0, 0}});
            EXPECT_TRUE(lineAt(*t, {0, 0}, 30));
            EXPECT_FALSE(lineAt(*t, {0, 1}, 30)) << "now the section's last row";
        }
        t->removeFromSuperview();
    }
}

TEST_F(TableTest, ScrollingToARowPlacesItAtTheAskedPosition) {
    table->scrollToRowAtIndexPath({0, 20}, ui::TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 880);
    // Row 29 begins at 1276, but the largest offset is 1320 - 440 = 880, so the offset stays at
    // 880.
    table->scrollToRowAtIndexPath({0, 29}, ui::TableViewScrollPosition::Top, false); // clamped at the end
    EXPECT_EQ(table->contentOffset().y, 30 * 44 - 440);
    // From 880, row 1 lies above the screen; None scrolls only far enough to bring its top, 44, to
    // the top edge.
    table->scrollToRowAtIndexPath({0, 1}, ui::TableViewScrollPosition::None, false);
    EXPECT_EQ(table->contentOffset().y, 44);
}

TEST_F(TableTest, LoadMoreFiresOnceAtTheEndAndPullToRefreshRunsWhenStartedInCode) {
    int loads = 0, refreshes = 0;
    auto footer = ui::RefreshComponent::create<ui::RefreshAutoFooter>([&] { ++loads; });
    auto header = ui::RefreshComponent::create<ui::RefreshHeader>([&] { ++refreshes; });
    table->setRefreshFooter(footer);
    table->setRefreshHeader(header);

    // A long upward drag reaches the end of the 30 rows and starts the footer; advancing the loop
    // lets its closure run.
    table->simulateDrag({0, -2000}, {0, -3000});
    loop.advance(1);
    EXPECT_EQ(loads, 1);
    // The footer has not been ended, so a further drag at the end does not fire it again.
    table->simulateDrag({0, -50});
    loop.advance(1);
    EXPECT_EQ(loads, 1);

    // The next page arrives: the list grows and the footer fires again only at the new end.
    rows->counts = {60};
    // Ending the footer re-arms it for the 60-row list; a drag of 100 is still far from the new
    // end.
    footer->endRefreshing();
    table->reloadData();
    table->simulateDrag({0, -100});
    loop.advance(1);
    EXPECT_EQ(loads, 1);
    // 60 x 44 + 44 - 440 = 2244, one row past the offset of 2200 at which the last row meets the
    // bottom edge.
    table->setContentOffset({0, 60 * 44 + 44 - 440});
    loop.runUntilIdle();
    EXPECT_EQ(loads, 2);

    // Starting the refresh in code does not call the closure at once; it runs once the fast
    // animation duration has passed.
    header->beginRefreshing();
    EXPECT_EQ(refreshes, 0);
    loop.advance(ui::RefreshComponent::kFastAnimationDuration);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(visibleRows().count(0), 1u); // the list shows its top under the header
}

TEST_F(TableTest, FingersSelectRowsButNotThroughAButtonAPanOrARecognisedTap) {
    // Unlike tap(), the simulator sends touches through the window, so hit testing, controls,
    // scrolling and recognisers all take part.
    ui::TouchSimulator finger(window);
    int buttonTaps = 0;
    auto cell = table->cellForRowAtIndexPath({0, 1});
    // Sits in row 1's content view, spanning x 250 to 310 and y 7 to 37.
    auto button = std::make_shared<ui::Button>(ui::Rect{250, 7, 60, 30});
    button->addTarget([&](ui::Control&) { ++buttonTaps; }, ui::TouchUpInside);
    cell->contentView()->addSubview(button);

    finger.tap(button);
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value()); // the button kept the tap

    // Row 1 spans y 44 to 88; y 66 is its middle and x 100 lies left of the button.
    finger.tap(ui::Point{100, 44 + 22}); // the same row, beside the button
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));

    // Moving the finger up 200 points scrolls the list down; no select is recorded.
    finger.pan({100, 300}, {100, 100}); // a drag scrolls and selects nothing
    loop.advance(1);
    EXPECT_GT(table->contentOffset().y, 100);
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"select [0,1]"}));

    // A tap recogniser on the table takes the tap: the row is not selected.
    int recognised = 0;
    auto tapRecognizer = ui::TapGestureRecognizer::create();
    tapRecognizer->addTarget([&](ui::GestureRecognizer&) { ++recognised; });
    table->addGestureRecognizer(tapRecognizer);
    // With a tap recogniser on the table, the tap is recognised once and the delegate log keeps
    // its single entry.
    finger.tap(ui::Point{100, 200});
    loop.advance(1);
    EXPECT_EQ(recognised, 1);
    EXPECT_EQ(rows->calls.size(), 1u);
}

} // namespace
