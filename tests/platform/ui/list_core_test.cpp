/*
 * Runs the same list checks against a table and a collection so that both kinds of list are held
 * to the same rules. Items serves as data source and delegate for both: it fills every cell
 * through the list's own dequeue, logs the select and deselect callbacks, and keeps every cell it
 * hands out. List gives the tests one set of questions, and TableList and CollectionList answer
 * them by forwarding to their widget. SetUp builds the kind named by the test parameter, adds it
 * to the window and lays it out, so every case starts with rows 0 to 9 filled and on screen. The
 * cases cover visible cells across scrolls and reloads, the reuse pool, selection rules and touch
 * highlighting.
 */
#include "UiFixture.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

// Tables and collections share one list core: these cases run through both, so a fault in the shared reuse
// pool, visible-cell books, selection rules or cell touch tracking shows in each.

namespace {

using ui::IndexPath;

// Row height in points, used for both table rows and collection items, so row r is expected at y =
// r * 44 in either list.
constexpr double kRow = 44;
// With the usual 30 items the content is 1320 points tall, so the largest offset is 880, which
// shows rows 20 to 29.
constexpr double kHeight = 440; // ten rows on screen

// Even items use one kind of cell, odd items another, so a cell handed out under the wrong identifier shows.
std::string identifierFor(const IndexPath& ip) {
    // Row 0 gets "Even" and row 3 gets "Odd", so the ten rows of the first screen split five and
    // five between the two reuse pools.
    return ip.row % 2 ? "Odd" : "Even";
}

// What every test cell records: the item it was last filled for, and how often it was prepared for reuse.
struct Marks {
    // Tests reach these fields from a plain ui::View by dynamic_cast to Marks, which works because
    // each test cell class derives from both a list cell and Marks.
    virtual ~Marks() = default;
    // Set to ip.text() by Items::fill each time the data source fills this cell, so a stale value
    // shows that the cell was reused without being refilled.
    std::string shows;
    // Raised once by each prepareForReuse override; a cell that went into the pool once and came
    // back out is expected to read 1.
    int prepared = 0;
};

// A table cell that counts its prepareForReuse calls in Marks.
class RowCell : public ui::TableViewCell, public Marks {
public:
    // TableList's factory passes the identifier the cell was registered under, so
    // reuseIdentifier() matches the pool the cell returns to.
    RowCell(ui::TableViewCellStyle style, const std::string& identifier) : ui::TableViewCell(style, identifier) {}
    void prepareForReuse() override {
        // Calling the base first keeps the table cell's own reset; only the count is added on top.
        ui::TableViewCell::prepareForReuse();
        ++prepared;
    }
};

// Registered by class with registerCell<ItemCell>, so the collection builds it without arguments.
class ItemCell : public ui::CollectionViewCell, public Marks {
public:
    void prepareForReuse() override {
        // Calling the base first keeps the collection cell's own reset before the count goes up.
        ui::CollectionViewCell::prepareForReuse();
        ++prepared;
    }
};

// One data source and delegate for both kinds of list; it logs the delegate calls both have.
class Items : public ui::TableViewDataSource,
              public ui::TableViewDelegate,
              public ui::CollectionViewDataSource,
              public ui::CollectionViewDelegate {
public:
    // Rows or items per section, the same for both lists; tests change it and then reload.
    int count = 30;
    // When set, the table's willSelect returns nullopt and the collection's shouldSelect returns
    // false, so a tap selects nothing in either list.
    bool refuse = false;
    // Delegate callbacks in arrival order, as "select [0,2]" or "deselect [0,2]"; the selection
    // cases compare the whole sequence.
    std::vector<std::string> calls;
    // A set of shared pointers, so a cell handed out twice counts once and size() is the number of
    // distinct cells. The set also keeps every one of them alive.
    std::set<std::shared_ptr<ui::View>> handedOut; // every cell ever given to the list
    // Counts cellFor calls, which lets the reload checks tell how many items a reload refilled.
    int asked = 0;

    // Shared by both cellFor methods. It stamps the item's text on the cell, counts the call,
    // records the cell and returns that same cell. It dereferences the cell, so the list's dequeue
    // must hand back one.
    template <typename Cell> std::shared_ptr<Cell> fill(std::shared_ptr<Cell> cell, const IndexPath& ip) {
        ++asked;
        cell->shows = ip.text();
        handedOut.insert(cell);
        return cell;
    }

    int numberOfRowsInSection(ui::TableView&, int) override { return count; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const IndexPath& ip) override {
        // The static cast is sound only because both identifiers are registered with factories
        // that build RowCell.
        return fill(std::static_pointer_cast<RowCell>(t.dequeueReusableCell(identifierFor(ip), ip)), ip);
    }
    // Returning the path lets the selection go ahead; nullopt refuses it.
    std::optional<IndexPath> willSelectRowAtIndexPath(ui::TableView&, const IndexPath& ip) override {
        return refuse ? std::nullopt : std::optional<IndexPath>(ip);
    }
    void didSelectRowAtIndexPath(ui::TableView&, const IndexPath& ip) override {
        calls.push_back("select " + ip.text());
    }
    void didDeselectRowAtIndexPath(ui::TableView&, const IndexPath& ip) override {
        calls.push_back("deselect " + ip.text());
    }

    // The collection gets the same item count as the table, so both lists show the same rows.
    int numberOfItemsInSection(ui::CollectionView&, int) override { return count; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& c,
                                                                   const IndexPath& ip) override {
        // Both identifiers are registered as ItemCell, which is what makes this static cast hold.
        return fill(std::static_pointer_cast<ItemCell>(c.dequeueReusableCell(identifierFor(ip), ip)), ip);
    }
    // The collection vetoes with a bool, unlike the table's optional path, and both veto under the
    // same flag.
    bool shouldSelectItemAtIndexPath(ui::CollectionView&, const IndexPath&) override { return !refuse; }
    void didSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override {
        calls.push_back("select " + ip.text());
    }
    void didDeselectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override {
        calls.push_back("deselect " + ip.text());
    }
};

// The same questions asked of a table or a collection.
class List {
public:
    // Every method is pure; each subclass forwards to the matching table or collection call, so
    // one test body runs on both.
    virtual ~List() = default;
    virtual std::shared_ptr<ui::ScrollView> view() const = 0;
    // Expected in row order, since expectOnScreen compares it with a vector built from first to
    // last.
    virtual std::vector<IndexPath> visible() const = 0;
    // The cell now shown for ip; expectOnScreen asserts it is non-null for every visible row.
    virtual std::shared_ptr<ui::View> cellAt(const IndexPath& ip) const = 0;
    virtual std::string identifierOf(const ui::View& cell) const = 0;
    virtual bool isSelected(const ui::View& cell) const = 0;
    virtual bool isHighlighted(const ui::View& cell) const = 0;
    // Takes from the pool by identifier alone. When the pool is empty the table hands out nothing,
    // and the collection may make a new cell.
    virtual std::shared_ptr<ui::View> dequeue(const std::string& identifier) = 0;
    // The number of cells waiting in the pool under that identifier.
    virtual size_t poolSize(const std::string& identifier) const = 0;
    virtual void reloadData() = 0;
    virtual void reloadItem(const IndexPath& ip) = 0;
    virtual void reloadSection(int section) = 0;
    virtual void select(const IndexPath& ip) = 0;
    virtual void deselect(const IndexPath& ip) = 0;
    virtual std::vector<IndexPath> selected() const = 0;
    virtual void setAllowsSelection(bool on) = 0;
    virtual void setAllowsMultipleSelection(bool on) = 0;
    // The list the cell says it is shown in, as a view.
    virtual ui::View* ownerOf(const ui::View& cell) const = 0;
};

class TableList : public List {
public:
    // The table is 320 by kHeight, so ten 44-point rows fill it exactly.
    explicit TableList(const std::shared_ptr<Items>& items)
        : table_(std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, kHeight})) {
        // One factory per identifier. Each captures its own id, so the cell it builds reports the
        // identifier it was registered under.
        for (auto id : {"Even", "Odd"})
            table_->registerCell(id, [id] { return std::make_shared<RowCell>(ui::TableViewCellStyle::Default, id); });
        // One Items object serves as data source and as delegate, so fill counts and the call log
        // cover both roles.
        table_->setDataSource(items);
        table_->setDelegate(items);
    }
    std::shared_ptr<ui::ScrollView> view() const override { return table_; }
    std::vector<IndexPath> visible() const override { return table_->indexPathsForVisibleRows(); }
    std::shared_ptr<ui::View> cellAt(const IndexPath& ip) const override { return table_->cellForRowAtIndexPath(ip); }
    std::string identifierOf(const ui::View& cell) const override { return as(cell).reuseIdentifier(); }
    bool isSelected(const ui::View& cell) const override { return as(cell).isSelected(); }
    bool isHighlighted(const ui::View& cell) const override { return as(cell).isHighlighted(); }
    // The table's one-argument dequeue, separate from the index-path form the data source uses.
    std::shared_ptr<ui::View> dequeue(const std::string& id) override { return table_->dequeueReusableCell(id); }
    size_t poolSize(const std::string& id) const override { return table_->reusePoolSize(id); }
    void reloadData() override { table_->reloadData(); }
    // Reloads a single row, wrapped in a list of one.
    void reloadItem(const IndexPath& ip) override { table_->reloadRowsAtIndexPaths({ip}); }
    void reloadSection(int s) override { table_->reloadSections({s}); }
    void select(const IndexPath& ip) override {
        // No animation and no scroll position, so selecting in code leaves contentOffset where it
        // was.
        table_->selectRowAtIndexPath(ip, false, ui::TableViewScrollPosition::None);
    }
    void deselect(const IndexPath& ip) override { table_->deselectRowAtIndexPath(ip, false); }
    std::vector<IndexPath> selected() const override { return table_->indexPathsForSelectedRows(); }
    void setAllowsSelection(bool on) override { table_->setAllowsSelection(on); }
    void setAllowsMultipleSelection(bool on) override { table_->setAllowsMultipleSelection(on); }
    // Reads the table pointer the cell itself holds, which the last checks of
    // VisibleCellsFollowScrollsAndReloads expect to be null once the list is gone.
    ui::View* ownerOf(const ui::View& cell) const override { return as(cell).tableView(); }

private:
    // The reference dynamic_cast throws std::bad_cast if handed a view that is not a table cell.
    static const ui::TableViewCell& as(const ui::View& cell) { return dynamic_cast<const ui::TableViewCell&>(cell); }
    std::shared_ptr<ui::TableView> table_;
};

class CollectionList : public List {
public:
    explicit CollectionList(const std::shared_ptr<Items>& items) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->itemSize = {320, kRow}; // one item a line, like the table's rows
        // Zero line spacing puts item r at y = r * 44, the same frames expectOnScreen requires of
        // the table's rows.
        layout->minimumLineSpacing = 0;
        // Same frame as the table, so both lists show ten items at a time.
        collection_ = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, 320, kHeight}, layout);
        // Registered by class rather than by factory; the collection builds an ItemCell for each
        // identifier.
        collection_->registerCell<ItemCell>("Even");
        collection_->registerCell<ItemCell>("Odd");
        collection_->setDataSource(items);
        collection_->setDelegate(items);
    }
    std::shared_ptr<ui::ScrollView> view() const override { return collection_; }
    std::vector<IndexPath> visible() const override { return collection_->indexPathsForVisibleItems(); }
    std::shared_ptr<ui::View> cellAt(const IndexPath& ip) const override {
        return collection_->cellForItemAtIndexPath(ip);
    }
    std::string identifierOf(const ui::View& cell) const override { return as(cell).reuseIdentifier(); }
    bool isSelected(const ui::View& cell) const override { return as(cell).isSelected(); }
    bool isHighlighted(const ui::View& cell) const override { return as(cell).isHighlighted(); }
    std::shared_ptr<ui::View> dequeue(const std::string& id) override {
        // The collection's dequeue takes an index path, and {0, 0} is passed on every call here.
        return collection_->dequeueReusableCell(id, {0, 0});
    }
    size_t poolSize(const std::string& id) const override { return collection_->reusePoolSize(id); }
    void reloadData() override { collection_->reloadData(); }
    void reloadItem(const IndexPath& ip) override { collection_->reloadItemsAtIndexPaths({ip}); }
    void reloadSection(int s) override { collection_->reloadSections({s}); }
    void select(const IndexPath& ip) override {
        // No animation and no scroll, as on the table side.
        collection_->selectItemAtIndexPath(ip, false, ui::CollectionScrollPosition::None);
    }
    void deselect(const IndexPath& ip) override { collection_->deselectItemAtIndexPath(ip, false); }
    std::vector<IndexPath> selected() const override { return collection_->indexPathsForSelectedItems(); }
    void setAllowsSelection(bool on) override { collection_->setAllowsSelection(on); }
    void setAllowsMultipleSelection(bool on) override { collection_->setAllowsMultipleSelection(on); }
    // Reads the collection pointer the cell holds, checked against the list's view in
    // expectOnScreen.
    ui::View* ownerOf(const ui::View& cell) const override { return as(cell).collectionView(); }

private:
    // Throws std::bad_cast when the view is not a collection cell.
    static const ui::CollectionViewCell& as(const ui::View& cell) {
        return dynamic_cast<const ui::CollectionViewCell&>(cell);
    }
    std::shared_ptr<ui::CollectionView> collection_;
};

// The test parameter that picks which list SetUp builds.
enum class Kind { Table, Collection };

// The cases' steps act on the fixture from outside, so its parts are public.
class ListCoreTest : public UiTest, public ::testing::WithParamInterface<Kind> {
public:
    // Items must exist before the list, since the list takes it as data source. Layout is forced
    // after adding to the window so the first screen's cells exist before any case runs.
    void SetUp() override {
        UiTest::SetUp();
        items = std::make_shared<Items>();
        // GetParam is Kind::Table or Kind::Collection, from the Values list in
        // INSTANTIATE_TEST_SUITE_P.
        if (GetParam() == Kind::Table)
            list = std::make_unique<TableList>(items);
        else
            list = std::make_unique<CollectionList>(items);
        window->addSubview(list->view());
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // Drops the list first, while the fixture's window still exists.
        list.reset();
        UiTest::TearDown();
    }

    // Gives the tap lambdas the window so they can build a TouchSimulator on it.
    const std::shared_ptr<ui::Window>& root() const { return window; }
    // Moves only vertically; x stays 0. For example, 440 is exactly one screen down.
    void scrollTo(double y) { list->view()->setContentOffset({0, y}); }
    // Rows first..last are on screen, each in its own cell of the right kind, filled for it, at its place and
    // inside the list; no other cell is left in the list.
    void expectOnScreen(int first, int last) {
        // The rows first..last inclusive, all in section 0.
        std::vector<IndexPath> want;
        for (int r = first; r <= last; ++r)
            want.push_back({0, r});
        EXPECT_EQ(list->visible(), want);
        std::set<const ui::View*> cells;
        for (auto& ip : want) {
            auto cell = list->cellAt(ip);
            ASSERT_TRUE(cell) << ip.text();
            cells.insert(cell.get());
            EXPECT_EQ(list->identifierOf(*cell), identifierFor(ip)) << ip.text();
            EXPECT_EQ(dynamic_cast<Marks&>(*cell).shows, ip.text());
            // Row 3, for example, must sit at y = 3 * 44 = 132, full width and one row tall.
            EXPECT_EQ(cell->frame(), (ui::Rect{0, ip.row * kRow, 320, kRow})) << ip.text();
            EXPECT_EQ(cell->superview().get(), list->view().get()) << ip.text();
            // Both the view tree and the cell's own back pointer must name the list.
            EXPECT_EQ(list->ownerOf(*cell), list->view().get()) << ip.text();
        }
        EXPECT_EQ(cells.size(), want.size()); // no cell shown for two items
        // Subviews that are not test cells fail the Marks cast and are skipped. Any test cell left
        // in the view must be one of the visible ones.
        for (auto& sub : list->view()->subviews()) {
            if (dynamic_cast<Marks*>(sub.get())) {
                EXPECT_TRUE(cells.count(sub.get())) << "a recycled cell was left in the list";
            }
        }
    }
    // Each cell in view shows selected exactly when its item is.
    void expectCellsShowSelection() {
        // Goes through the visible cells only, since cells scrolled out of view are not checked.
        auto selected = list->selected();
        for (auto& ip : list->visible())
            EXPECT_EQ(list->isSelected(*list->cellAt(ip)),
                      std::find(selected.begin(), selected.end(), ip) != selected.end())
                << ip.text();
    }

    std::shared_ptr<Items> items;
    std::unique_ptr<List> list;
};

// Names the two instances "Table" and "Collection" in test output.
std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::Table ? "Table" : "Collection";
}

TEST_P(ListCoreTest, VisibleCellsFollowScrollsAndReloads) {
    // An action, then the rows expected on screen after it, inclusive.
    struct Step {
        const char* what;
        std::function<void(ListCoreTest&)> act;
        int first, last;
    };
    // Offset 22 shows 22 to 462, so row 10, which starts at 440, is partly in view: rows 0 to 10.
    // Offset 440 gives rows 10 to 19, and offset 880 gives 20 to 29. Four items fit on one screen,
    // giving rows 0 to 3.
    const std::vector<Step> steps{
        {"first screen", [](ListCoreTest&) {}, 0, 9},
        {"part of one more row", [](ListCoreTest& t) { t.scrollTo(22); }, 0, 10},
        {"the second screen", [](ListCoreTest& t) { t.scrollTo(440); }, 10, 19},
        {"the end", [](ListCoreTest& t) { t.scrollTo(880); }, 20, 29},
        {"back to the top", [](ListCoreTest& t) { t.scrollTo(0); }, 0, 9},
        {"fewer items", [](ListCoreTest& t) { t.items->count = 4, t.list->reloadData(); }, 0, 3},
        {"more items again", [](ListCoreTest& t) { t.items->count = 30, t.list->reloadData(); }, 0, 9},
        {"one item reloaded",
         [](ListCoreTest& t) {
             // Row 3 is on screen, so reloading it must refill it in place and leave the visible
             // set unchanged.
             t.list->reloadItem({0, 3});
         },
         0, 9},
        {"the section reloaded", [](ListCoreTest& t) { t.list->reloadSection(0); }, 0, 9},
    };
    for (auto& step : steps) {
        // Tags any failure with the step's name.
        SCOPED_TRACE(step.what);
        step.act(*this);
        expectOnScreen(step.first, step.last);
    }
    // Eleven rows at most were ever on screen at once, so the lists never needed more than eleven cells, six of
    // a kind at most: everything else came from the pool.
    EXPECT_LE(items->handedOut.size(), 12u);

    // Reloading one item asks for that item alone; reloading the section asks for every row in view.
    int before = items->asked;
    // Row 3 is in view at offset 0, so exactly one cellFor call is expected.
    list->reloadItem({0, 3});
    EXPECT_EQ(items->asked, before + 1);
    list->reloadSection(0);
    // One call for the item plus ten for the rows 0 to 9 in view, so the count is before + 1 + 10
    // = before + 11.
    EXPECT_EQ(items->asked, before + 11);

    // A cell that outlives its list no longer names it.
    auto kept = list->cellAt({0, 0});
    // Exactly one of these two casts succeeds, depending on the test parameter.
    auto* row = dynamic_cast<ui::TableViewCell*>(kept.get());
    auto* item = dynamic_cast<ui::CollectionViewCell*>(kept.get());
    // The list and the window go; kept still holds the cell alive.
    list.reset();
    window.reset();
    // Reads the owner through whichever cast succeeded.
    ui::View* owner = row ? static_cast<ui::View*>(row->tableView()) : item->collectionView();
    EXPECT_EQ(owner, nullptr);
}

TEST_P(ListCoreTest, DequeueHandsBackOnlyCellsOfTheSameIdentifierPreparedForReuse) {
    // Rows 0 to 9 are on screen after SetUp, so each set gets five cells.
    std::set<const ui::View*> evens, odds;
    for (auto& ip : list->visible())
        (ip.row % 2 ? odds : evens).insert(list->cellAt(ip).get());
    // With no items every visible cell leaves the screen, and the pools should hold all ten, five
    // under each identifier.
    items->count = 0;
    list->reloadData(); // every cell goes back to the pool
    EXPECT_EQ(list->poolSize("Even"), 5u);
    EXPECT_EQ(list->poolSize("Odd"), 5u);
    EXPECT_TRUE(list->visible().empty());

    // identifier to ask for, the set the cell must come from, and the pool sizes expected after
    // the take.
    struct Case {
        std::string identifier;
        const std::set<const ui::View*>* from; // nothing: a new cell is expected
        size_t evensLeft, oddsLeft;
    };
    // Trace: the odd pool goes 5, 4, 3, one even take leaves four, then the odds run 2, 1, 0. The
    // next "Odd" finds the pool empty, so the sizes stay 4 and 0. An even take then leaves three,
    // and the unregistered "Nothing" changes neither pool.
    const std::vector<Case> cases{
        {"Odd", &odds, 5, 4},   {"Odd", &odds, 5, 3},   {"Even", &evens, 4, 3},
        {"Odd", &odds, 4, 2},   {"Odd", &odds, 4, 1},   {"Odd", &odds, 4, 0},
        {"Odd", nullptr, 4, 0}, {"Even", &evens, 3, 0}, {"Nothing", nullptr, 3, 0},
    };
    std::set<const ui::View*> given;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto& c = cases[i];
        SCOPED_TRACE("take " + std::to_string(i) + " of " + c.identifier);
        auto cell = list->dequeue(c.identifier);
        // A pooled cell must come from its own identifier's set, be new to this loop, have been
        // prepared exactly once at the reload and no longer sit in any view.
        if (c.from) {
            ASSERT_TRUE(cell);
            EXPECT_TRUE(c.from->count(cell.get())) << "a cell came back under another identifier";
            EXPECT_TRUE(given.insert(cell.get()).second) << "the same cell was handed out twice";
            EXPECT_EQ(dynamic_cast<Marks&>(*cell).prepared, 1);
            EXPECT_EQ(cell->superview(), nullptr);
        } else if (cell) {
            // The table hands out nothing when its pool is empty; the collection makes a new cell of the
            // registered class, and only for an identifier it knows.
            EXPECT_EQ(GetParam(), Kind::Collection);
            EXPECT_EQ(c.identifier, "Odd");
            // A cell made on the spot cannot be one of the ten that were recycled.
            EXPECT_FALSE(evens.count(cell.get()) || odds.count(cell.get()));
            EXPECT_EQ(list->identifierOf(*cell), "Odd");
        }
        // Checked on every take, including those that hand back nothing.
        EXPECT_EQ(list->poolSize("Even"), c.evensLeft);
        EXPECT_EQ(list->poolSize("Odd"), c.oddsLeft);
    }
}

TEST_P(ListCoreTest, SelectionRules) {
    struct Case {
        const char* what;
        bool multiple;
        std::function<void(ListCoreTest&)> act;
        std::vector<IndexPath> selected;
        std::vector<std::string> calls;
    };
    // A fresh TouchSimulator per tap, aimed at whichever cell shows the row when the tap happens.
    auto tap = [](int row) {
        return [row](ListCoreTest& t) {
            ui::TouchSimulator finger(t.root());
            finger.tap(t.list->cellAt({0, row}));
        };
    };
    // Runs a, then b; the cases nest it to chain three steps.
    auto both = [](std::function<void(ListCoreTest&)> a, std::function<void(ListCoreTest&)> b) {
        return [a, b](ListCoreTest& t) { a(t), b(t); };
    };
    // Selects in code through the adapter, with no animation and no scroll.
    auto select = [](int row) { return [row](ListCoreTest& t) { t.list->select({0, row}); }; };
    // Expected selections are listed in row order even where rows were selected out of order. Only
    // taps log delegate calls. In single mode a repeat tap logs "select" again; in multiple mode
    // it logs "deselect".
    const std::vector<Case> cases{
        {"a tap moves the one selection",
         false,
         both(tap(2), tap(3)),
         {{0, 3}},
         {"select [0,2]", "deselect [0,2]", "select [0,3]"}},
        {"a second tap on the selected row keeps it",
         false,
         both(tap(2), tap(2)),
         {{0, 2}},
         {"select [0,2]", "select [0,2]"}},
        {"taps add up and a second tap takes one back",
         true,
         both(both(tap(1), tap(4)), tap(1)),
         {{0, 4}},
         {"select [0,1]", "select [0,4]", "deselect [0,1]"}},
        {"selection in code is single and tells nobody", false, both(select(1), select(5)), {{0, 5}}, {}},
        {"selection in code adds up when several are allowed", true, both(select(5), select(1)), {{0, 1}, {0, 5}}, {}},
        {"a row out of range is not selected", false, both(select(1), select(30)), {{0, 1}}, {}},
        {"deselecting in code",
         true,
         both(both(select(1), select(2)),
              [](ListCoreTest& t) {
                  // Row 2 stays selected after row 1 is dropped, with no call logged.
                  t.list->deselect({0, 1});
              }),
         {{0, 2}},
         {}},
        {"a refused tap selects nothing", false, both([](ListCoreTest& t) { t.items->refuse = true; }, tap(2)), {}, {}},
        {"no taps count when selection is off",
         false,
         both([](ListCoreTest& t) { t.list->setAllowsSelection(false); }, tap(2)),
         {},
         {}},
        {"a reload forgets the selection",
         true,
         both(both(select(1), select(2)), [](ListCoreTest& t) { t.list->reloadData(); }),
         {},
         {}},
        {"reloading one item forgets it alone",
         true,
         both(both(select(1), select(2)),
              [](ListCoreTest& t) {
                  // Only row 2 is refilled, so row 1's selection is expected to survive.
                  t.list->reloadItem({0, 2});
              }),
         {{0, 1}},
         {}},
        {"reloading the section forgets it",
         false,
         both(select(1), [](ListCoreTest& t) { t.list->reloadSection(0); }),
         {},
         {}},
        {"kept while scrolled out and back",
         false,
         both(select(2), [](ListCoreTest& t) { t.scrollTo(880), t.scrollTo(0); }),
         {{0, 2}},
         {}},
    };
    // Each case starts from the same state: log cleared, no veto, 30 items, selection on, the
    // case's multiple setting, a reload and the top of the list.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        items->calls.clear();
        items->refuse = false;
        items->count = 30;
        list->setAllowsSelection(true);
        list->setAllowsMultipleSelection(c.multiple);
        // Reloading also drops the previous case's selection, as the "a reload forgets the
        // selection" case shows.
        list->reloadData();
        scrollTo(0);
        c.act(*this);
        EXPECT_EQ(list->selected(), c.selected);
        EXPECT_EQ(items->calls, c.calls);
        // The visible cells' own selected flags must agree with the list's selection.
        expectCellsShowSelection();
    }
}

TEST_P(ListCoreTest, TouchesHighlightWhileDownAndSelectOnceOnTheLift) {
    struct Case {
        const char* what;
        bool allowed;
        // Runs between the finger going down and lifting, given the point it went down at.
        std::function<void(ui::TouchSimulator&, ui::Point)> fingerAfterDown;
        bool highlightedAfter; // before the finger lifts
        std::vector<std::string> calls;
    };
    // A move of 3 and 4 points, 5 in all, keeps the highlight. A move of 30 points up scrolls
    // instead, so nothing is highlighted or selected.
    const std::vector<Case> cases{
        {"a still finger", true, [](ui::TouchSimulator&, ui::Point) {}, true, {"select [0,2]"}},
        {"a move within the slop",
         true,
         [](ui::TouchSimulator& f, ui::Point p) {
             f.move({p.x + 3, p.y + 4});
         },
         true,
         {"select [0,2]"}},
        {"a move beyond the slop scrolls instead",
         true,
         [](ui::TouchSimulator& f, ui::Point p) {
             f.move({p.x, p.y - 30});
         },
         false,
         {}},
        {"a cancel", true, [](ui::TouchSimulator& f, ui::Point) { f.cancel(); }, false, {}},
        {"selection off", false, [](ui::TouchSimulator&, ui::Point) {}, false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        items->calls.clear();
        list->setAllowsSelection(c.allowed);
        list->reloadData();
        scrollTo(0);
        auto cell = list->cellAt({0, 2});
        // A fresh simulator per case, so no touch carries over from the last case.
        ui::TouchSimulator finger(window);
        // Touches the centre of row 2's cell, which SetUp's layout puts at y = 88 to 132.
        ui::Point at = finger.centreOf(*cell);
        finger.down(at);
        // The highlight comes on at touch down, and only when selection is allowed.
        EXPECT_EQ(list->isHighlighted(*cell), c.allowed);
        c.fingerAfterDown(finger, at);
        EXPECT_EQ(list->isHighlighted(*cell), c.highlightedAfter);
        finger.up();
        // Lets the main loop's clock move on before checking that the highlight is gone.
        loop.advance(1);
        EXPECT_FALSE(list->isHighlighted(*cell));
        EXPECT_EQ(items->calls, c.calls);
        // Row 2 is selected exactly in the cases that logged a select.
        EXPECT_EQ(list->selected(), (c.calls.empty() ? std::vector<IndexPath>{} : std::vector<IndexPath>{{0, 2}}));
    }
}

// Runs every TEST_P once per kind, named through kindName.
INSTANTIATE_TEST_SUITE_P(BothLists, ListCoreTest, ::testing::Values(Kind::Table, Kind::Collection), kindName);

} // namespace
