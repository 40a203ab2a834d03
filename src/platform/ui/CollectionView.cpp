#include "platform/ui/CollectionView.h"

#include "platform/ui/RefreshComponent.h"

#include <algorithm>
#include <set>

namespace ui {

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

CollectionView::~CollectionView() {
    for (auto& [ip, cell] : visible_)
        cell->collection_ = nullptr;
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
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
    auto& pool = pool_["cell/" + identifier];
    if (!pool.empty()) {
        auto cell = std::static_pointer_cast<CollectionViewCell>(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = cellFactories_.find(identifier);
    if (factory == cellFactories_.end())
        return nullptr;
    auto cell = factory->second();
    cell->setReuseIdentifier(identifier);
    poolKeys_[cell.get()] = "cell/" + identifier;
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         const IndexPath&) {
    std::string key = kind + "/" + identifier;
    auto& pool = pool_[key];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto factory = supplementaryFactories_.find(key);
    if (factory == supplementaryFactories_.end())
        return nullptr;
    auto v = factory->second();
    v->setReuseIdentifier(identifier);
    poolKeys_[v.get()] = key;
    return v;
}

size_t CollectionView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find("cell/" + identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void CollectionView::enqueue(const std::shared_ptr<CollectionReusableView>& view, const std::string& fallbackKey) {
    view->removeFromSuperview();
    auto key = poolKeys_.find(view.get());
    std::string poolKey = key != poolKeys_.end() ? key->second : fallbackKey;
    if (!view->reuseIdentifier().empty())
        pool_[poolKey].push_back(view);
    else
        poolKeys_.erase(view.get());
}

// Layout.

void CollectionView::relayout() {
    auto ds = dataSource_.lock();
    itemCounts_.clear();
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
        if (a.kind == CollectionLayoutAttributes::Kind::Cell)
            cells[a.indexPath] = a.frame;
        else
            extras[{a.kind == CollectionLayoutAttributes::Kind::Header ? kSectionHeader : kSectionFooter,
                    a.indexPath.section}] = a.frame;
    }

    for (auto it = visible_.begin(); it != visible_.end();) {
        if (cells.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        IndexPath ip = it->first;
        it = visible_.erase(it);
        cell->collection_ = nullptr;
        enqueue(cell, "cell/" + cell->reuseIdentifier());
        if (d)
            d->didEndDisplayingCell(*this, *cell, ip);
    }
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
        if (extras.count(it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second, it->first.kind + "/" + it->second->reuseIdentifier());
        it = visibleSupplementary_.erase(it);
    }

    for (auto& [ip, frame] : cells) {
        auto found = visible_.find(ip);
        if (found != visible_.end()) {
            found->second->setFrame(frame);
            continue;
        }
        auto cell = ds ? ds->cellForItemAtIndexPath(*this, ip) : nullptr;
        if (!cell)
            continue;
        cell->collection_ = this;
        cell->setFrame(frame);
        cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
        if (cell->superview().get() != this)
            addSubview(cell);
        visible_[ip] = cell;
        if (d)
            d->willDisplayCell(*this, *cell, ip);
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
    if (auto h = refreshHeader())
        sendSubviewToBack(h.get());
    layingOut_ = false;
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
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
    auto d = delegate_.lock();
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : cells) {
        cell->collection_ = nullptr;
        enqueue(cell, "cell/" + cell->reuseIdentifier());
        if (d)
            d->didEndDisplayingCell(*this, *cell, ip);
    }
    for (auto& [key, view] : visibleSupplementary_)
        enqueue(view, key.kind + "/" + view->reuseIdentifier());
    visibleSupplementary_.clear();
    selected_.clear();
    loaded_ = true;
    relayout();
    layoutVisible();
}

void CollectionView::reloadSections(const std::vector<int>& sections) {
    relayout();
    for (int s : sections) {
        std::erase_if(selected_, [s](const IndexPath& ip) { return ip.section == s; });
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (it->first.section != s) {
                ++it;
                continue;
            }
            it->second->collection_ = nullptr;
            enqueue(it->second, "cell/" + it->second->reuseIdentifier());
            it = visible_.erase(it);
        }
        for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
            if (it->first.section != s) {
                ++it;
                continue;
            }
            enqueue(it->second, it->first.kind + "/" + it->second->reuseIdentifier());
            it = visibleSupplementary_.erase(it);
        }
    }
    layoutVisible();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    relayout();
    for (auto& ip : indexPaths) {
        std::erase(selected_, ip);
        auto it = visible_.find(ip);
        if (it == visible_.end())
            continue;
        it->second->collection_ = nullptr;
        enqueue(it->second, "cell/" + it->second->reuseIdentifier());
        visible_.erase(it);
    }
    layoutVisible();
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [ip, cell] : visible_)
        out.push_back(cell);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible_)
        out.push_back(ip);
    return out;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                        int section) const {
    auto it = visibleSupplementary_.find({kind, section});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell)
            return ip;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (auto& a : layout_->attributes())
        if (a.kind == CollectionLayoutAttributes::Kind::Cell && a.frame.contains(p))
            return a.indexPath;
    return std::nullopt;
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) const {
    auto* a = layout_->attributesFor(CollectionLayoutAttributes::Kind::Cell, ip);
    return a ? a->frame : Rect{};
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, CollectionScrollPosition position, bool animated) {
    Rect r = frameForItemAtIndexPath(ip);
    if (r.isEmpty())
        return;
    Point p = contentOffset();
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
    setContentOffset({std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)}, animated);
}

// Selection.

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    auto out = selected_;
    std::sort(out.begin(), out.end());
    return out;
}

void CollectionView::selectItemAtIndexPath(const IndexPath& ip, bool animated, CollectionScrollPosition position) {
    if (ip.item() < 0 || ip.item() >= numberOfItemsInSection(ip.section))
        return;
    if (!allowsMultipleSelection_)
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != ip)
                deselectItemAtIndexPath(other, animated);
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end())
        selected_.push_back(ip);
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setSelected(true);
    if (position != CollectionScrollPosition::None)
        scrollToItemAtIndexPath(ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
    std::erase(selected_, ip);
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setSelected(false);
}

void CollectionView::userSelectItemAtIndexPath(const IndexPath& ip) {
    if (!allowsSelection_ || ip.item() < 0 || ip.item() >= numberOfItemsInSection(ip.section))
        return;
    auto d = delegate_.lock();
    bool already = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    if (allowsMultipleSelection_ && already) {
        deselectItemAtIndexPath(ip, false);
        if (d)
            d->didDeselectItemAtIndexPath(*this, ip);
        return;
    }
    if (d && !d->shouldSelectItemAtIndexPath(*this, ip))
        return;
    if (!allowsMultipleSelection_) {
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (other == ip)
                continue;
            deselectItemAtIndexPath(other, false);
            if (d)
                d->didDeselectItemAtIndexPath(*this, other);
        }
    }
    if (!already)
        selected_.push_back(ip);
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setSelected(true);
    if (d)
        d->didSelectItemAtIndexPath(*this, ip);
}

void CollectionView::cellTapped(CollectionViewCell& cell) {
    if (auto ip = indexPathForCell(cell))
        userSelectItemAtIndexPath(*ip);
}

} // namespace ui
