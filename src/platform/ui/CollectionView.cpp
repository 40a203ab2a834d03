/*
 * Shows data-source items in a scroll view, placed by a flow layout, and keeps views only for
 * items whose frames meet the bounds. relayout() caches the item count of each section, has the
 * layout prepare, and sets the content size. layoutVisible() then matches layout frames against
 * the bounds, recycles views that have left, moves those still shown, and asks the data source for
 * newcomers. Cells, their pool and the selection live in ListCore, which calls back through the
 * hooks from listHooks(); headers and footers are pooled here. Every reload re-reads the counts
 * and ends with a layoutVisible() pass.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/RefreshComponent.h"

#include <algorithm>
#include <set>

namespace ui {

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()),
      list_(*this, listHooks()) {}

CollectionView::~CollectionView() = default;

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    // The same object is also handed to the scroll view as its delegate; lock() yields empty if it
    // is already gone.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    if (!layout)
        return;
    layout_ = std::move(layout);
    relayout();
    layoutVisible();
}

// Reuse.

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        const IndexPath&) {
    // The index path is unused; the pool is keyed by identifier alone.
    return list_.dequeueOrMake(identifier);
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         const IndexPath&) {
    // The key is the kind, a slash and the identifier, the same form that
    // registerSupplementaryView registers under.
    return supplementaryPool_.takeOrMake(kind + "/" + identifier);
}

void CollectionView::recycleSupplementaryUnless(const std::function<bool(const Supplementary&)>& keep) {
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
        if (keep(it->first)) {
            ++it;
            continue;
        }
        supplementaryPool_.put(it->second, it->first.kind + "/");
        it = visibleSupplementary_.erase(it);
    }
}

// Layout.

void CollectionView::relayout() {
    auto ds = dataSource_.lock();
    itemCounts_.clear();
    // No data source gives zero sections, and negative counts from the data source are clamped to
    // zero.
    int sections = ds ? std::max(0, ds->numberOfSectionsInCollectionView(*this)) : 0;
    for (int s = 0; s < sections; ++s)
        itemCounts_.push_back(std::max(0, ds->numberOfItemsInSection(*this, s)));
    layout_->prepare(*this);
    laidOutWidth_ = width();
    setContentSize(layout_->contentSize());
}

int CollectionView::numberOfItemsInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return 0;
    return itemCounts_[static_cast<size_t>(section)];
}

void CollectionView::layoutVisible() {
    // A nested call made during a pass, for example by a callback that scrolls, returns at once
    // instead of working on half-updated maps.
    if (layingOut_)
        return;
    layingOut_ = true;
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    Rect visible = bounds();
    std::map<IndexPath, Rect> cells;
    std::map<Supplementary, Rect> extras;
    for (auto& a : layout_->attributes()) {
        if (!a.frame.intersects(visible))
            continue;
        // Headers and footers are keyed by kind string and section; their item index is taken as 0
        // when the data source is asked for them.
        if (a.kind == CollectionLayoutAttributes::Kind::Cell)
            cells[a.indexPath] = a.frame;
        else
            extras[{a.kind == CollectionLayoutAttributes::Kind::Header ? kSectionHeader : kSectionFooter,
                    a.indexPath.section}] = a.frame;
    }

    // Views whose frames left the bounds are recycled before any new ones are requested, so
    // dequeue calls made during this pass can reuse them.
    list_.recycleUnless([&](const IndexPath& ip) { return cells.count(ip) > 0; });
    recycleSupplementaryUnless([&](const Supplementary& key) { return extras.count(key) > 0; });

    for (auto& [ip, frame] : cells) {
        // A cell already showing this item only moves; the data source is not asked again.
        if (auto shown = list_.cellAt(ip)) {
            shown->setFrame(frame);
            continue;
        }
        auto cell = ds ? ds->cellForItemAtIndexPath(*this, ip) : nullptr;
        // If the data source gives no cell, the item stays empty until a later pass asks again.
        if (!cell)
            continue;
        cell->setFrame(frame);
        list_.show(ip, cell);
        if (cell->superview().get() != this)
            addSubview(cell);
        if (d)
            d->willDisplayCell(*this, *cell, ip);
        // Laid out after willDisplayCell, so changes the delegate makes take effect before
        // drawing.
        cell->layoutIfNeeded();
    }
    for (auto& [key, frame] : extras) {
        auto found = visibleSupplementary_.find(key);
        if (found != visibleSupplementary_.end()) {
            found->second->setFrame(frame);
            continue;
        }
        auto view = ds ? ds->viewForSupplementaryElementOfKind(*this, key.kind, {key.section, 0}) : nullptr;
        if (!view)
            continue;
        view->setFrame(frame);
        if (view->superview().get() != this)
            addSubview(view);
        visibleSupplementary_[key] = view;
    }
    // The refresh header is kept behind the cells and the headers and footers.
    if (auto h = refreshHeader())
        sendSubviewToBack(h.get());
    layingOut_ = false;
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first pass, or a change of width, re-reads the counts and prepares the layout again;
    // other passes only place views.
    if (!loaded_ || laidOutWidth_ != width()) {
        loaded_ = true;
        relayout();
    }
    layoutVisible();
}

void CollectionView::contentOffsetDidChange() {
    if (loaded_)
        layoutVisible();
}

void CollectionView::reloadData() {
    list_.reloadAll();
    // A keep that refuses everything sends every header and footer back to the pool.
    recycleSupplementaryUnless([](const Supplementary&) { return false; });
    loaded_ = true;
    relayout();
    layoutVisible();
}

void CollectionView::reloadSections(const std::vector<int>& sections) {
    // The counts are re-read first. Then each listed section's cells and its header and footer are
    // dropped, so the next pass asks the data source again.
    relayout();
    for (int s : sections) {
        list_.reloadSection(s);
        recycleSupplementaryUnless([s](const Supplementary& key) { return key.section != s; });
    }
    layoutVisible();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    relayout();
    list_.reloadItems(indexPaths);
    layoutVisible();
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    return list_.visibleCells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    return list_.visibleIndexPaths();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
    return list_.cellAt(ip);
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                        int section) const {
    auto it = visibleSupplementary_.find({kind, section});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    return list_.indexPathOf(cell);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    // A linear scan: the first cell frame that holds p wins, and headers and footers are ignored.
    for (auto& a : layout_->attributes())
        if (a.kind == CollectionLayoutAttributes::Kind::Cell && a.frame.contains(p))
            return a.indexPath;
    return std::nullopt;
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) const {
    auto* a = layout_->attributesFor(CollectionLayoutAttributes::Kind::Cell, ip);
    // An unknown index path gives an empty rect, which scrollToItemAtIndexPath treats as nothing
    // to scroll to.
    return a ? a->frame : Rect{};
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, CollectionScrollPosition position, bool animated) {
    Rect r = frameForItemAtIndexPath(ip);
    if (r.isEmpty())
        return;
    Point p = contentOffset();
    // Only one axis changes for each position. Example, CenteredVertically: an item from y 400 to
    // 500 and a view height of 300 give p.y = 450 − 150 = 300.
    switch (position) {
    case CollectionScrollPosition::None:
        scrollRectToVisible(r, animated);
        return;
    case CollectionScrollPosition::Top:
        p.y = r.minY();
        break;
    case CollectionScrollPosition::CenteredVertically:
        p.y = r.midY() - height() / 2;
        break;
    case CollectionScrollPosition::Bottom:
        p.y = r.maxY() - height();
        break;
    case CollectionScrollPosition::Left:
        p.x = r.minX();
        break;
    case CollectionScrollPosition::CenteredHorizontally:
        p.x = r.midX() - width() / 2;
        break;
    case CollectionScrollPosition::Right:
        p.x = r.maxX() - width();
        break;
    }
    Point lo = minContentOffset(), hi = maxContentOffset();
    // Clamped to the allowed offsets; Bottom for an item near the top can ask for a negative y,
    // which ends at the minimum.
    setContentOffset({std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)}, animated);
}

// Selection.

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return list_.selectedIndexPaths();
}

void CollectionView::selectItemAtIndexPath(const IndexPath& ip, bool animated, CollectionScrollPosition position) {
    // Scrolls only when select returns true and a position other than None is given.
    if (list_.select(ip, animated) && position != CollectionScrollPosition::None)
        scrollToItemAtIndexPath(ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool animated) {
    list_.deselect(ip, animated);
}

void CollectionView::userSelectItemAtIndexPath(const IndexPath& ip) {
    list_.userSelect(ip);
}

ListCore<CollectionViewCell>::Hooks CollectionView::listHooks() {
    return {
        .exists =
            [this](const IndexPath& ip) { return ip.item() >= 0 && ip.item() < numberOfItemsInSection(ip.section); },
        .willSelect =
            [this](const IndexPath& ip) {
                auto d = delegate_.lock();
                // Without a delegate every item may be selected; an empty optional is returned
                // when the delegate refuses.
                return !d || d->shouldSelectItemAtIndexPath(*this, ip) ? std::optional<IndexPath>(ip) : std::nullopt;
            },
        .didSelect = [this](const IndexPath& ip) { tell(&CollectionViewDelegate::didSelectItemAtIndexPath, ip); },
        .didDeselect = [this](const IndexPath& ip) { tell(&CollectionViewDelegate::didDeselectItemAtIndexPath, ip); },
        .didEndDisplaying =
            [this](CollectionViewCell& cell, const IndexPath& ip) {
                if (auto d = delegate_.lock())
                    d->didEndDisplayingCell(*this, cell, ip);
            },
    };
}

void CollectionView::tell(void (CollectionViewDelegate::*event)(CollectionView&, const IndexPath&),
                          const IndexPath& ip) {
    if (auto d = delegate_.lock())
        ((*d).*event)(*this, ip);
}

} // namespace ui
