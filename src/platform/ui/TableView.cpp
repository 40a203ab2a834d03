#include "platform/ui/TableView.h"

#include "platform/ui/Label.h"
#include "platform/ui/RefreshComponent.h"

#include <algorithm>
#include <set>

namespace ui {

namespace {
constexpr double kPlainTitleHeight = 22;
constexpr double kGroupedTitleHeight = 38;
constexpr double kGroupedSpacing = 18;
constexpr double kGroupedFooterSpacing = 10;
} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::white());
}

TableView::~TableView() {
    for (auto& [ip, cell] : visible_)
        cell->table_ = nullptr;
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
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

void TableView::reloadGeometry() {
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    sections_.clear();
    double y = 0;
    if (tableHeaderView_) {
        tableHeaderView_->setFrame({0, 0, width(), tableHeaderView_->frame().height()});
        y += tableHeaderView_->frame().height();
    }
    int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        SectionGeometry g;
        g.headerY = y;
        g.headerHeight = headerHeightFor(s);
        y += g.headerHeight;
        int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = d ? d->heightForRowAtIndexPath(*this, {s, r}) : -1;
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

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(sections_[static_cast<size_t>(section)].rowY.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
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
    return {0, g.headerY, width(), g.footerY + g.footerHeight - g.headerY};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRowsInSection(s); ++r)
            if (rectForRowAtIndexPath({s, r}).contains(p))
                return IndexPath{s, r};
    return std::nullopt;
}

// Cells.

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
    if (auto cell = dequeueReusableCell(identifier))
        return cell;
    auto factory = factories_.find(identifier);
    if (factory == factories_.end())
        return nullptr;
    return factory->second();
}

size_t TableView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->table_ = nullptr;
    if (!cell->reuseIdentifier().empty())
        pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::configureSeparators(TableViewCell& cell) const {
    cell.showsSeparator_ = separatorStyle_ == TableViewSeparatorStyle::SingleLine;
    cell.separatorColor_ = separatorColor_;
    cell.separatorInset_ = separatorInset_;
    cell.setNeedsDisplay();
}

void TableView::refreshCells() {
    for (auto& [ip, cell] : visible_)
        configureSeparators(*cell);
}

std::shared_ptr<View> TableView::makeSupplementary(int section, bool header) const {
    auto self = const_cast<TableView*>(this);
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
    label->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->addSubview(label);
    v->setFrame({0, 0, width(), 22});
    label->setFrame({15, 0, width() - 30, 22});
    return v;
}

// In a plain table the header of the section at the top sticks under the top edge (inside the content inset)
// until the end of its section pushes it up and away.
Rect TableView::pinnedHeaderRect(int section) const {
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
        if (g.headerHeight > 0 && g.headerY < bottom && headerEnd > top)
            headerSections.insert(s);
        if (g.footerHeight > 0 && g.footerY < bottom && g.footerY + g.footerHeight > top)
            footerSections.insert(s);
        for (size_t r = 0; r < g.rowY.size(); ++r)
            if (g.rowHeight[r] > 0 && g.rowY[r] < bottom && g.rowY[r] + g.rowHeight[r] > top)
                needed.insert({s, static_cast<int>(r)});
    }

    // Rows that left the view go back to the pool first, so the rows coming in can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (needed.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        IndexPath ip = it->first;
        it = visible_.erase(it);
        enqueue(cell);
        if (d)
            d->didEndDisplayingCell(*this, *cell, ip);
    }
    for (auto& ip : needed) {
        auto found = visible_.find(ip);
        std::shared_ptr<TableViewCell> cell;
        bool fresh = false;
        if (found != visible_.end()) {
            cell = found->second;
        } else if (ds) {
            cell = ds->cellForRowAtIndexPath(*this, ip);
            fresh = cell != nullptr;
        }
        if (!cell)
            continue;
        cell->setFrame(rectForRowAtIndexPath(ip));
        if (!fresh)
            continue;
        cell->table_ = this;
        configureSeparators(*cell);
        cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
        if (cell->superview().get() != this)
            insertSubview(cell, 0);
        visible_[ip] = cell;
        if (d)
            d->willDisplayCell(*this, *cell, ip);
        cell->layoutIfNeeded();
    }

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
    if (auto h = refreshHeader())
        sendSubviewToBack(h.get());
    layingOut_ = false;
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loaded_) {
        loaded_ = true;
        reloadGeometry();
    } else if (contentSize().width != width()) {
        reloadGeometry();
    }
    layoutVisible();
}

void TableView::contentOffsetDidChange() {
    if (loaded_)
        layoutVisible();
}

void TableView::reloadData() {
    auto d = delegate_.lock();
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : cells) {
        enqueue(cell);
        if (d)
            d->didEndDisplayingCell(*this, *cell, ip);
    }
    for (auto* shown : {&headers_, &footers_}) {
        for (auto& [s, v] : *shown)
            v->removeFromSuperview();
        shown->clear();
    }
    selected_.clear();
    loaded_ = true;
    reloadGeometry();
    layoutVisible();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    reloadGeometry();
    for (auto& ip : indexPaths) {
        std::erase(selected_, ip);
        auto it = visible_.find(ip);
        if (it == visible_.end())
            continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueue(cell);
    }
    layoutVisible();
}

void TableView::reloadSections(const std::vector<int>& sections) {
    reloadGeometry();
    for (int s : sections) {
        std::erase_if(selected_, [s](const IndexPath& ip) { return ip.section == s; });
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (it->first.section != s) {
                ++it;
                continue;
            }
            auto cell = it->second;
            it = visible_.erase(it);
            enqueue(cell);
        }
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
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, cell] : visible_)
        out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible_)
        out.push_back(ip);
    return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell)
            return ip;
    return std::nullopt;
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
    double y = position == TableViewScrollPosition::Top      ? r.minY() - contentInset().top
               : position == TableViewScrollPosition::Middle ? r.midY() - height() / 2
                                                             : r.maxY() - height() + contentInset().bottom;
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Selection.

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty())
        return std::nullopt;
    return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    auto out = selected_;
    std::sort(out.begin(), out.end());
    return out;
}

void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position) {
    if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return;
    if (!allowsMultipleSelection_) {
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != ip)
                deselectRowAtIndexPath(other, animated);
    }
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end())
        selected_.push_back(ip);
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    std::erase(selected_, ip);
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false, animated);
}

void TableView::userSelectRowAtIndexPath(const IndexPath& ip) {
    if (!allowsSelection_ || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return;
    auto d = delegate_.lock();
    bool alreadySelected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    if (allowsMultipleSelection_ && alreadySelected) {
        deselectRowAtIndexPath(ip, false);
        if (d)
            d->didDeselectRowAtIndexPath(*this, ip);
        return;
    }
    std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || target->row < 0 || target->row >= numberOfRowsInSection(target->section))
        return;
    if (!allowsMultipleSelection_) {
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (other == *target)
                continue;
            deselectRowAtIndexPath(other, false);
            if (d)
                d->didDeselectRowAtIndexPath(*this, other);
        }
    }
    if (std::find(selected_.begin(), selected_.end(), *target) == selected_.end())
        selected_.push_back(*target);
    if (auto cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true);
    if (d)
        d->didSelectRowAtIndexPath(*this, *target);
}

void TableView::cellTapped(TableViewCell& cell) {
    if (auto ip = indexPathForCell(cell))
        userSelectRowAtIndexPath(*ip);
}

} // namespace ui
