/*
 * Checks a flow-laid-out collection view against frames worked out by hand, then its visible set
 * and cell reuse under scrolling, single selection with a delegate veto and reload, and an
 * automatic load-more footer. Grid is both data source and delegate, so every size, inset and
 * spacing the layout uses comes from it. It also records cell creation and selection calls for the
 * tests to compare. Before each test the fixture builds a 375-by-600 collection in the window and
 * lays it out once.
 */
#include "UiFixture.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/TouchSimulator.h"

#include <set>

namespace {

using ui::CollectionView;
using ui::IndexPath;

// Cell type registered under "ItemCell"; the data source casts each dequeued cell to it, so the
// registration and that cast must agree.
class ChannelCell : public ui::CollectionViewCell {
public:
    ChannelCell() {
        title = std::make_shared<ui::Label>();
        contentView()->addSubview(title); // built in the constructor, as screens do
    }
    std::shared_ptr<ui::Label> title;
};

class TitleHeader : public ui::CollectionReusableView {};

// Two sections: four chips in a header-less first section, then a titled grid of channels.
class Grid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    // Item counts per section; a test raises channels and reloads to lengthen the grid.
    int chips = 4, channels = 40;
    // Counts dequeues that found the "ItemCell" pool empty, which the tests read as new cells
    // being built.
    int made = 0;
    std::vector<std::string> calls;
    // When set, item 1 of either section refuses selection.
    bool refuseSecond = false;

    int numberOfSectionsInCollectionView(CollectionView&) override { return 2; }
    int numberOfItemsInSection(CollectionView&, int s) override { return s == 0 ? chips : channels; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(CollectionView& c, const IndexPath& ip) override {
        // The pool size is read before dequeuing, because a dequeue from an empty pool has to
        // build a new cell.
        auto before = c.reusePoolSize("ItemCell");
        auto cell = std::static_pointer_cast<ChannelCell>(c.dequeueReusableCell("ItemCell", ip));
        if (before == 0)
            ++made;
        cell->title->setText(std::to_string(ip.section) + "." + std::to_string(ip.item()));
        return cell;
    }
    std::shared_ptr<ui::CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView& c, const std::string& kind, const IndexPath& ip) override {
        return c.dequeueReusableSupplementaryView(kind, "TitleCell", ip);
    }
    std::optional<ui::Size> sizeForItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
        // (375 - 29) / 4 = 86.5, where 29 is the 10 + 10 insets plus three 3-point gaps between
        // four chips.
        if (ip.section == 0)
            return ui::Size{(375 - 29) / 4.0, 40};
        // (375 - 17) / 2 = 179, where 17 is the 6 + 6 insets plus one 5-point gap.
        return ui::Size{(375 - 17) / 2.0, 100};
    }
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(CollectionView&, int s) override {
        return s == 0 ? ui::EdgeInsets{9, 10, 9, 10} : ui::EdgeInsets{6, 6, 0, 6};
    }
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, int s) override {
        return s == 0 ? 3 : 5;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, int s) override {
        return s == 0 ? 3 : 5;
    }
    std::optional<ui::Size> referenceSizeForHeaderInSection(CollectionView&, int s) override {
        // A zero size for section 0 leaves that section without a header.
        return s == 1 ? ui::Size{375, 30} : ui::Size{};
    }
    bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
        return !(refuseSecond && ip.item() == 1);
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
        calls.push_back("select " + ip.text());
    }
    void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
        calls.push_back("deselect " + ip.text());
    }
};

class CollectionTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        collection = std::make_shared<CollectionView>(ui::Rect{0, 0, 375, 600},
                                                      std::make_shared<ui::CollectionViewFlowLayout>());
        collection->registerCell<ChannelCell>("ItemCell");
        collection->registerSupplementaryView<TitleHeader>(CollectionView::kSectionHeader, "TitleCell");
        grid = std::make_shared<Grid>();
        collection->setDataSource(grid);
        collection->setDelegate(grid);
        window->addSubview(collection);
        window->layoutIfNeeded();
    }
    // Only section 1 is collected; the chips in section 0 scroll away first and would blur the
    // counts.
    std::set<int> visibleChannels() const {
        std::set<int> out;
        for (auto& ip : collection->indexPathsForVisibleItems())
            if (ip.section == 1)
                out.insert(ip.item());
        return out;
    }
    std::shared_ptr<CollectionView> collection;
    std::shared_ptr<Grid> grid;
};

TEST_F(CollectionTest, TheFlowLayoutFillsLinesWorkedOutByHand) {
    // Chips: four to a line of (375 - 29) / 4 = 86.5 points, 3 apart, inside a 10-point inset.
    EXPECT_EQ(collection->frameForItemAtIndexPath({0, 0}), (ui::Rect{10, 9, 86.5, 40}));
    // Each chip step is 86.5 + 3 = 89.5, so chip 3 starts at x = 278.5.
    EXPECT_EQ(collection->frameForItemAtIndexPath({0, 3}), (ui::Rect{10 + 3 * 89.5, 9, 86.5, 40}));
    // Then the header (9 + 40 + 9 = 58), and channels two to a line of 179 points.
    auto header = collection->supplementaryViewForElementKind(CollectionView::kSectionHeader, 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (ui::Rect{0, 58, 375, 30}));
    // Channels start at 58 + 30 (header) + 6 (inset) = 94; the right column starts at 6 + 179 + 5
    // = 190.
    EXPECT_EQ(collection->frameForItemAtIndexPath({1, 0}), (ui::Rect{6, 94, 179, 100}));
    EXPECT_EQ(collection->frameForItemAtIndexPath({1, 1}), (ui::Rect{190, 94, 179, 100}));
    EXPECT_EQ(collection->frameForItemAtIndexPath({1, 2}), (ui::Rect{6, 199, 179, 100}));
    // Twenty lines of two channels, 5 apart, with no bottom inset: 2189 points.
    EXPECT_EQ(collection->contentSize().height, 94 + 20 * 100 + 19 * 5);
    // (200, 150) lies in the first channel line (94 to 194) and in the right column (190 to 369).
    EXPECT_EQ(collection->indexPathForItemAtPoint({200, 150}), (IndexPath{1, 1}));

    // This collection has no delegate, so the layout's own itemSize and spacing decide the frames.
    auto sideways = std::make_shared<ui::CollectionViewFlowLayout>();
    sideways->scrollDirection = ui::ScrollDirection::Horizontal;
    sideways->itemSize = {80, 280};
    sideways->minimumLineSpacing = 10;
    auto row = std::make_shared<CollectionView>(ui::Rect{0, 0, 375, 600}, sideways);
    auto few = std::make_shared<Grid>();
    row->registerCell<ChannelCell>("ItemCell");
    row->setDataSource(few);
    window->addSubview(row);
    window->layoutIfNeeded();
    EXPECT_EQ(row->frameForItemAtIndexPath({0, 1}), (ui::Rect{0, 290, 80, 280})); // two to a column
    // The next column begins after 80 points plus the 10-point line spacing; a third item per
    // column would need 860 of the 600 points.
    EXPECT_EQ(row->frameForItemAtIndexPath({0, 2}), (ui::Rect{90, 0, 80, 280}));
}

TEST_F(CollectionTest, VisibleCellsFollowTheOffsetAndAreReused) {
    EXPECT_EQ(visibleChannels(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})); // lines at 94, 199 ... 514
    int madeAtStart = grid->made;
    // The viewport now spans 1200 to 1800, and channel lines start every 105 points.
    collection->setContentOffset({0, 1200});
    auto shown = visibleChannels();
    EXPECT_EQ(*shown.begin(), 20); // line 10 starts at 94 + 10 * 105 = 1144, ends at 1244
    EXPECT_TRUE(collection->indexPathsForVisibleItems().size() <= 14u);
    EXPECT_EQ(grid->made, madeAtStart); // all from the pool
    EXPECT_EQ(std::static_pointer_cast<ChannelCell>(collection->cellForItemAtIndexPath({1, 21}))->title->text(),
              "1.21");
    // The header at 58 to 88 is scrolled off, so no header view is kept for it.
    EXPECT_EQ(collection->supplementaryViewForElementKind(CollectionView::kSectionHeader, 1), nullptr);
}

TEST_F(CollectionTest, OneItemStaysSelectedAndReloadForgetsIt) {
    ui::TouchSimulator finger(window);
    // Taps go through the window, so the delegate's should-select and did-select calls run as for
    // a finger.
    finger.tap(collection->cellForItemAtIndexPath({1, 0}));
    finger.tap(collection->cellForItemAtIndexPath({1, 2}));
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{1, 2}}));
    EXPECT_TRUE(collection->cellForItemAtIndexPath({1, 2})->isSelected());
    EXPECT_FALSE(collection->cellForItemAtIndexPath({1, 0})->isSelected());
    grid->refuseSecond = true;
    // Refused by shouldSelectItemAtIndexPath, so neither a select nor a deselect is logged.
    finger.tap(collection->cellForItemAtIndexPath({1, 1}));
    // The old item's deselect is reported before the new item's select.
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"select [1,0]", "deselect [1,0]", "select [1,2]"}));

    collection->reloadData();
    EXPECT_TRUE(collection->indexPathsForSelectedItems().empty());
    collection->selectItemAtIndexPath({0, 0}, false, ui::CollectionScrollPosition::None);
    EXPECT_TRUE(collection->cellForItemAtIndexPath({0, 0})->isSelected());
    EXPECT_EQ(grid->calls.size(), 3u); // selection in code tells nobody
}

TEST_F(CollectionTest, LoadMoreFiresOnceAtTheEndOfTheGrid) {
    int loads = 0;
    auto footer = ui::RefreshComponent::create<ui::RefreshAutoFooter>([&] { ++loads; });
    collection->setRefreshFooter(footer);
    ui::TouchSimulator finger(window);
    for (int i = 0; i < 6; ++i)
        finger.pan({200, 550}, {200, 50}, 10, 0.5);
    // Runs the clock so whatever the drags left pending has settled before loads are counted.
    loop.advance(2);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(collection->contentOffset().y, collection->maxContentOffset().y);

    // Doubling the channels puts the end of the grid far below, so the later short drag does not
    // reach it.
    grid->channels = 80;
    footer->endRefreshing();
    collection->reloadData();
    finger.pan({200, 550}, {200, 450});
    loop.advance(1);
    EXPECT_EQ(loads, 1);
}

} // namespace
