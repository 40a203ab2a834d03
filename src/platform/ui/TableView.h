#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListCore.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::string titleForHeaderInSection(TableView&, int section) { return (void)section, std::string(); }
    virtual std::string titleForFooterInSection(TableView&, int section) { return (void)section, std::string(); }
};

// Sizes answered with a negative number fall back to the table's own (rowHeight, sectionHeaderHeight, ...).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double heightForRowAtIndexPath(TableView&, const IndexPath&) { return -1; }
    virtual double heightForHeaderInSection(TableView&, int section) { return (void)section, -1; }
    virtual double heightForFooterInSection(TableView&, int section) { return (void)section, -1; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int section) { return (void)section, nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int section) { return (void)section, nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    // The row to select instead, or nothing to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewSeparatorStyle { None, SingleLine };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// Rows in sections, with optional section headers and footers and a header and footer view for the whole
// table. Only the rows in view have cells: they are asked of the data source as they scroll in, and go back
// to a reuse pool by identifier as they scroll out. reloadData forgets every cell and the selection and asks
// the data source again. A tap on a row selects it (one row at a time unless several are allowed), asking the
// delegate first and telling it after; selection in code tells the delegate nothing. In the plain style the
// header of the section at the top stays pinned under the top edge while its rows scroll by. Rows are divided
// by inset lines; in the grouped style a section's last row has none, so each group ends on its rows.
class TableView : public ScrollView {
public:
    static constexpr double kAutomaticDimension = -1;

    explicit TableView(const Rect& frame = {0, 0, 320, 480}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h, reloadGeometry(); }
    // kAutomaticDimension: the platform's default for the style (and whether a title or view is given).
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h, reloadGeometry(); }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) { sectionFooterHeight_ = h, reloadGeometry(); }
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle s) { separatorStyle_ = s, refreshCells(); }
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& c) { separatorColor_ = c, refreshCells(); }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset) { separatorInset_ = inset, refreshCells(); }

    bool allowsSelection() const { return list_.allowsSelection(); }
    void setAllowsSelection(bool on) { list_.setAllowsSelection(on); }
    bool allowsMultipleSelection() const { return list_.allowsMultipleSelection(); }
    void setAllowsMultipleSelection(bool on) { list_.setAllowsMultipleSelection(on); }

    // Cells.
    template <typename T> void registerCell(const std::string& identifier) {
        list_.registerCell(identifier,
                           [identifier] { return std::make_shared<T>(TableViewCellStyle::Default, identifier); });
    }
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory) {
        list_.registerCell(identifier, std::move(factory));
    }
    // A cell from the reuse pool, or nothing when the pool has none.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The same, but makes a new cell from the registered class when the pool is empty.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    size_t reusePoolSize(const std::string& identifier) const { return list_.poolSize(identifier); }

    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void reloadSections(const std::vector<int>& sections);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The cell of a row in view; nothing for a row out of view.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    Rect rectForSection(int section) const;
    std::shared_ptr<View> headerViewForSection(int section) const;
    std::shared_ptr<View> footerViewForSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Selection.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    // A user's tap on the row: the delegate may redirect or refuse it.
    void userSelectRowAtIndexPath(const IndexPath& indexPath);

    void layoutSubviews() override;
    bool constraintsDefineContentSize() const override { return false; }

protected:
    void contentOffsetDidChange() override;

private:
    struct SectionGeometry {
        double headerY = 0, headerHeight = 0;
        double footerY = 0, footerHeight = 0;
        std::vector<double> rowY, rowHeight;
    };
    void reloadGeometry();
    void layoutVisible();
    ListCore<TableViewCell>::Hooks listHooks();
    void tell(void (TableViewDelegate::*event)(TableView&, const IndexPath&), const IndexPath& ip);
    void configureSeparators(TableViewCell& cell, const IndexPath& ip) const;
    void refreshCells();
    Rect pinnedHeaderRect(int section) const;
    double headerHeightFor(int section) const;
    double footerHeightFor(int section) const;
    std::shared_ptr<View> makeSupplementary(int section, bool header) const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = TableViewCell::kDefaultHeight;
    double sectionHeaderHeight_ = kAutomaticDimension;
    double sectionFooterHeight_ = kAutomaticDimension;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb255(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};

    bool loaded_ = false;
    std::vector<SectionGeometry> sections_;
    ListCore<TableViewCell> list_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::map<int, std::shared_ptr<View>> footers_;
    bool layingOut_ = false;
};

} // namespace ui
