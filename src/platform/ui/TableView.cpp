/*
 * Lays out rows grouped in sections inside a scroll view and keeps cells only for the rows in
 * view. reloadGeometry asks the data source and delegate for counts and heights and caches every
 * header, row and footer offset in sections_. Every rect query, hit test and row count reads that
 * cache, so it must run again after any change to counts or heights. layoutVisible then compares
 * the cached offsets with the visible bounds. It hands cells that left view back to list_, asks
 * the data source for cells that entered, and places the section header and footer views. list_
 * holds the visible cells, reuse pools and selection, and calls back into the table through the
 * hooks built in listHooks.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Label.h"
#include "platform/ui/RefreshComponent.h"

#include <algorithm>
#include <set>

namespace ui {

namespace {
// Heights in points, used only when neither the delegate nor sectionHeaderHeight_ or
// sectionFooterHeight_ gives one.
constexpr double kPlainTitleHeight = 22;
constexpr double kGroupedTitleHeight = 38;
constexpr double kGroupedSpacing = 18;
constexpr double kGroupedFooterSpacing = 10;
} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style), list_(*this, listHooks()) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::white());
}

TableView::~TableView() = default;

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = delegate;
    // The same object is also set as the scroll delegate; an expired delegate goes on as an empty
    // weak pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    // The old view leaves the view tree before the new one is added; geometry is rebuilt because
    // the header's height shifts every section below it.
    if (tableHeaderView_)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_)
        addSubview(tableHeaderView_);
    reloadGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_)
        tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_)
        addSubview(tableFooterView_);
    reloadGeometry();
}

// Geometry.

double TableView::headerHeightFor(int section) const {
    // The delegate's answer wins when it is 0 or more, then the table-wide height if it is not
    // automatic, then the style default: plain gives 0, or 22 with a title; grouped gives 18, or
    // 38 with a title.
    auto d = delegate_.lock();
    double h = d ? d->heightForHeaderInSection(const_cast<TableView&>(*this), section) : -1;
    if (h >= 0)
        return h;
    if (sectionHeaderHeight_ >= 0)
        return sectionHeaderHeight_;
    auto ds = dataSource_.lock();
    bool titled = ds && !ds->titleForHeaderInSection(const_cast<TableView&>(*this), section).empty();
    if (style_ == TableViewStyle::Plain)
        return titled ? kPlainTitleHeight : 0;
    return titled ? kGroupedTitleHeight : kGroupedSpacing;
}

// Same order as headerHeightFor, except that an untitled grouped footer gets 10 instead of 18.
double TableView::footerHeightFor(int section) const {
    auto d = delegate_.lock();
    double h = d ? d->heightForFooterInSection(const_cast<TableView&>(*this), section) : -1;
    if (h >= 0)
        return h;
    if (sectionFooterHeight_ >= 0)
        return sectionFooterHeight_;
    auto ds = dataSource_.lock();
    bool titled = ds && !ds->titleForFooterInSection(const_cast<TableView&>(*this), section).empty();
    if (style_ == TableViewStyle::Plain)
        return titled ? kPlainTitleHeight : 0;
    return titled ? kGroupedTitleHeight : kGroupedFooterSpacing;
}

// Offsets stack from the top: table header, then each section's header, rows and footer, then the
// table footer. Example: a 44-high header view and one untitled plain section of two 44 rows give
// headerY 44 and height 0, rows at 44 and 88, footerY 132, and a content height of 132.
void TableView::reloadGeometry() {
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    sections_.clear();
    double y = 0;
    if (tableHeaderView_) {
        // The header view keeps its own height; only its width is stretched to the table's.
        tableHeaderView_->setFrame({0, 0, width(), tableHeaderView_->frame().height()});
        y += tableHeaderView_->frame().height();
    }
    // Without a data source there are no sections, so every rect query returns an empty rect. A
    // negative count is read as 0.
    int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        SectionGeometry g;
        g.headerY = y;
        g.headerHeight = headerHeightFor(s);
        y += g.headerHeight;
        // ds cannot be null here, since count is above 0 only when there is a data source.
        int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = d ? d->heightForRowAtIndexPath(*this, {s, r}) : -1;
            // A negative delegate answer, including the default -1, falls back to rowHeight_.
            if (h < 0)
                h = rowHeight_;
            g.rowY.push_back(y);
            g.rowHeight.push_back(h);
            y += h;
        }
        g.footerY = y;
        g.footerHeight = footerHeightFor(s);
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
    if (tableFooterView_) {
        tableFooterView_->setFrame({0, y, width(), tableFooterView_->frame().height()});
        y += tableFooterView_->frame().height();
    }
    setContentSize({width(), y});
}

// Reads the cached geometry, not the data source, so the count stays as it was until
// reloadGeometry runs again. Out-of-range sections give 0.
int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(sections_[static_cast<size_t>(section)].rowY.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    // An invalid path gives an empty rect, which scrollToRowAtIndexPath takes as a reason to do
    // nothing.
    if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return {};
    auto& g = sections_[static_cast<size_t>(ip.section)];
    return {0, g.rowY[static_cast<size_t>(ip.row)], width(), g.rowHeight[static_cast<size_t>(ip.row)]};
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    auto& g = sections_[static_cast<size_t>(section)];
    return {0, g.headerY, width(), g.headerHeight};
}

Rect TableView::rectForFooterInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    auto& g = sections_[static_cast<size_t>(section)];
    return {0, g.footerY, width(), g.footerHeight};
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    auto& g = sections_[static_cast<size_t>(section)];
    // Spans from the top of the header to the bottom of the footer.
    return {0, g.headerY, width(), g.footerY + g.footerHeight - g.headerY};
}

// A linear scan in content coordinates that returns the first row containing the point. Points on
// headers, footers or the table's own header and footer views give nothing.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRowsInSection(s); ++r)
            if (rectForRowAtIndexPath({s, r}).contains(p))
                return IndexPath{s, r};
    return std::nullopt;
}

// Cells.

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    // Nothing when the pool for this identifier is empty.
    return list_.dequeue(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
    // The index path is not used; a new cell comes from the factory registered for the identifier.
    return list_.dequeueOrMake(identifier);
}

void TableView::configureSeparators(TableViewCell& cell, const IndexPath& ip) const {
    // A grouped section ends on its last row without a line: the group's edge is the end of the rows.
    bool sectionEnd = style_ == TableViewStyle::Grouped && ip.row + 1 >= numberOfRowsInSection(ip.section);
    bool shows = separatorStyle_ == TableViewSeparatorStyle::SingleLine && !sectionEnd;
    // Comparing first avoids a redraw, because this runs for every visible cell on each layout
    // pass and on each separator setting change.
    if (cell.showsSeparator_ == shows && cell.separatorColor_ == separatorColor_ &&
        cell.separatorInset_ == separatorInset_)
        return;
    cell.showsSeparator_ = shows;
    cell.separatorColor_ = separatorColor_;
    cell.separatorInset_ = separatorInset_;
    cell.setNeedsDisplay();
}

void TableView::refreshCells() {
    for (auto& [ip, cell] : list_.visible())
        configureSeparators(*cell, ip);
}

std::shared_ptr<View> TableView::makeSupplementary(int section, bool header) const {
    // The delegate and data source take a non-const table, so the const is cast away.
    auto self = const_cast<TableView*>(this);
    // A view from the delegate wins. Otherwise a view is built only for a non-empty title, and
    // nullptr tells place() that the section has no view.
    if (auto d = delegate_.lock()) {
        auto v = header ? d->viewForHeaderInSection(*self, section) : d->viewForFooterInSection(*self, section);
        if (v)
            return v;
    }
    auto ds = dataSource_.lock();
    std::string title = !ds      ? std::string()
                        : header ? ds->titleForHeaderInSection(*self, section)
                                 : ds->titleForFooterInSection(*self, section);
    if (title.empty())
        return nullptr;
    auto v = std::make_shared<View>();
    if (style_ == TableViewStyle::Plain)
        v->setBackgroundColor(Color::rgb255(247, 247, 247));
    auto label = std::make_shared<Label>();
    label->setText(title);
    label->setFont(Font::systemFont(style_ == TableViewStyle::Plain ? 15 : 13));
    label->setTextColor(style_ == TableViewStyle::Plain ? Color::black() : Color::rgb255(109, 109, 114));
    // The label gets a flexible width and height so it can follow when place() later sets the
    // header's real frame.
    label->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->addSubview(label);
    v->setFrame({0, 0, width(), 22});
    label->setFrame({15, 0, width() - 30, 22});
    return v;
}

// In a plain table the header of the section at the top sticks under the top edge (inside the content inset)
// until the end of its section pushes it up and away.
Rect TableView::pinnedHeaderRect(int section) const {
    // Example: headerY 100, height 22, section ending at 300, inset 0. At offset 50 the header
    // stays at 100; at offset 150 it sits at 150; at offset 290 it is capped at 300 - 22 = 278, so
    // the section's end pushes it up.
    Rect r = rectForHeaderInSection(section);
    if (style_ != TableViewStyle::Plain || section < 0 || section >= numberOfSections())
        return r;
    auto& g = sections_[static_cast<size_t>(section)];
    double stickAt = contentOffset().y + contentInset().top;
    double sectionEnd = g.footerY + g.footerHeight;
    double y = std::max(g.headerY, std::min(stickAt, sectionEnd - g.headerHeight));
    return {r.x(), y, r.width(), r.height()};
}

void TableView::layoutVisible() {
    // Guards against re-entry while cells are fetched, placed and laid out; a nested call returns
    // at once instead of rebuilding the sets partway through a pass.
    if (layingOut_)
        return;
    layingOut_ = true;
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    Rect visible = bounds();
    double top = visible.minY(), bottom = visible.maxY();

    std::set<IndexPath> needed;
    std::set<int> headerSections, footerSections;
    for (int s = 0; s < numberOfSections(); ++s) {
        auto& g = sections_[static_cast<size_t>(s)];
        // A plain table's header stays while any of its section is in view (it is pinned at the top).
        double headerEnd = style_ == TableViewStyle::Plain ? g.footerY + g.footerHeight : g.headerY + g.headerHeight;
        // Entries of zero height never get a view or a cell. Overlap tests are strict, so an edge
        // that only touches the visible bounds does not count.
        if (g.headerHeight > 0 && g.headerY < bottom && headerEnd > top)
            headerSections.insert(s);
        if (g.footerHeight > 0 && g.footerY < bottom && g.footerY + g.footerHeight > top)
            footerSections.insert(s);
        for (size_t r = 0; r < g.rowY.size(); ++r)
            if (g.rowHeight[r] > 0 && g.rowY[r] < bottom && g.rowY[r] + g.rowHeight[r] > top)
                needed.insert({s, static_cast<int>(r)});
    }

    // Cells that left view are handed back before any new cell is asked for, so a dequeue made
    // inside cellForRowAtIndexPath can take from the pool they return to.
    list_.recycleUnless([&](const IndexPath& ip) { return needed.count(ip) > 0; });
    for (auto& ip : needed) {
        auto cell = list_.cellAt(ip);
        bool fresh = false;
        // Only rows without a kept cell go to the data source. A null answer leaves the row
        // without a cell for this pass, and it is asked again on the next one.
        if (!cell && ds) {
            cell = ds->cellForRowAtIndexPath(*this, ip);
            fresh = cell != nullptr;
        }
        if (!cell)
            continue;
        cell->setFrame(rectForRowAtIndexPath(ip));
        // A row kept across a change of its section's length may have become its last, or stopped being it.
        configureSeparators(*cell, ip);
        // Kept cells only get a new frame and separators. Only fresh cells are registered, added
        // to the view tree and announced to the delegate.
        if (!fresh)
            continue;
        list_.show(ip, cell);
        // Index 0 puts rows beneath the headers and footers, which are added on top. A dequeued
        // cell may still be a subview of this table.
        if (cell->superview().get() != this)
            insertSubview(cell, 0);
        if (d)
            d->willDisplayCell(*this, *cell, ip);
        cell->layoutIfNeeded();
    }

    // Drops the views of sections no longer wanted, builds the missing ones, and re-frames every
    // kept view on each pass so a pinned header follows the scroll.
    auto place = [&](std::map<int, std::shared_ptr<View>>& shown, const std::set<int>& wanted, bool header) {
        for (auto it = shown.begin(); it != shown.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            it = shown.erase(it);
        }
        for (int s : wanted) {
            auto& slot = shown[s];
            if (!slot) {
                slot = makeSupplementary(s, header);
                if (!slot) {
                    // The slot that operator[] created is removed again, so a section without a
                    // view is asked once more on the next pass.
                    shown.erase(s);
                    continue;
                }
                addSubview(slot);
            }
            slot->setFrame(header ? pinnedHeaderRect(s) : rectForFooterInSection(s));
        }
    };
    place(headers_, headerSections, true);
    place(footers_, footerSections, false);
    // The refresh header goes behind the rows so they cover it.
    if (auto h = refreshHeader())
        sendSubviewToBack(h.get());
    layingOut_ = false;
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout builds the geometry. Later layouts rebuild it only when the width changes,
    // because every row and view takes the table's width.
    if (!loaded_) {
        loaded_ = true;
        reloadGeometry();
    } else if (contentSize().width != width()) {
        reloadGeometry();
    }
    layoutVisible();
}

void TableView::contentOffsetDidChange() {
    // Before the first layout there is no geometry to compare against the bounds.
    if (loaded_)
        layoutVisible();
}

void TableView::reloadData() {
    // Header and footer views are dropped too, so they are rebuilt with the new titles and views.
    // loaded_ is set so the next layoutSubviews does not build the geometry a second time.
    list_.reloadAll();
    for (auto* shown : {&headers_, &footers_}) {
        for (auto& [s, v] : *shown)
            v->removeFromSuperview();
        shown->clear();
    }
    loaded_ = true;
    reloadGeometry();
    layoutVisible();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    // Geometry comes first so the row counts are current before list_ refreshes the rows and the
    // layout pass asks for cells again.
    reloadGeometry();
    list_.reloadItems(indexPaths);
    layoutVisible();
}

void TableView::reloadSections(const std::vector<int>& sections) {
    reloadGeometry();
    for (int s : sections) {
        list_.reloadSection(s);
        // The section's header and footer views are dropped so the next pass rebuilds them.
        for (auto* shown : {&headers_, &footers_}) {
            auto it = shown->find(s);
            if (it != shown->end()) {
                it->second->removeFromSuperview();
                shown->erase(it);
            }
        }
    }
    layoutVisible();
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    return list_.visibleCells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    return list_.visibleIndexPaths();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    return list_.cellAt(ip);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    return list_.indexPathOf(cell);
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) const {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty())
        return;
    if (position == TableViewScrollPosition::None) {
        scrollRectToVisible(r, animated);
        return;
    }
    // Top puts the row under the top inset, Middle centers it in the table's height, and Bottom
    // puts it above the bottom inset. Example: row at 440, height 44, table height 480, insets 0
    // give 440, 222 and 4. The result is then clamped to the scrollable range.
    double y = position == TableViewScrollPosition::Top      ? r.minY() - contentInset().top
               : position == TableViewScrollPosition::Middle ? r.midY() - height() / 2
                                                             : r.maxY() - height() + contentInset().bottom;
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Selection.

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    // The first entry in list_'s order, not necessarily the lowest path.
    auto selected = list_.selectedIndexPaths();
    if (selected.empty())
        return std::nullopt;
    return selected.front();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return list_.selectedIndexPaths();
}

void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position) {
    // Scrolls only when list_ reports that the row was selected.
    if (list_.select(ip, animated) && position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    list_.deselect(ip, animated);
}

void TableView::userSelectRowAtIndexPath(const IndexPath& ip) {
    // Goes through the willSelect and didSelect hooks, so the delegate can redirect or refuse the
    // selection and is told about it.
    list_.userSelect(ip);
}

ListCore<TableViewCell>::Hooks TableView::listHooks() {
    return {
        .exists = [this](const IndexPath& ip) { return ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section); },
        .willSelect =
            [this](const IndexPath& ip) {
                auto d = delegate_.lock();
                return d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
            },
        .didSelect = [this](const IndexPath& ip) { tell(&TableViewDelegate::didSelectRowAtIndexPath, ip); },
        .didDeselect = [this](const IndexPath& ip) { tell(&TableViewDelegate::didDeselectRowAtIndexPath, ip); },
        .didEndDisplaying =
            [this](TableViewCell& cell, const IndexPath& ip) {
                if (auto d = delegate_.lock())
                    d->didEndDisplayingCell(*this, cell, ip);
            },
    };
}

void TableView::tell(void (TableViewDelegate::*event)(TableView&, const IndexPath&), const IndexPath& ip) {
    // Calls the given delegate event through a member pointer, and does nothing once the delegate
    // is gone.
    if (auto d = delegate_.lock())
        ((*d).*event)(*this, ip);
}

} // namespace ui
