#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ListCore.h"
#include "platform/ui/ReusePool.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
    // kind is CollectionView::kSectionHeader or kSectionFooter.
    virtual std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView&, const std::string& kind, const IndexPath&) {
        (void)kind;
        return nullptr;
    }
};

// The delegate also answers the flow layout's questions; nothing means "use the layout's own value".
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, int) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView&, int) { return std::nullopt; }

    virtual bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
};

enum class CollectionScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// Items in sections placed by a flow layout. As with tables, only the items in view have cells, asked of the
// data source as they scroll in and reused by identifier as they scroll out; cells and section headers and
// footers come from registered classes. reloadData forgets the cells and the selection. A tap on an item
// selects it (asking and then telling the delegate); selection in code tells nobody.
class CollectionView : public ScrollView {
public:
    static constexpr const char* kSectionHeader = "UICollectionElementKindSectionHeader";
    static constexpr const char* kSectionFooter = "UICollectionElementKindSectionFooter";

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    void setDataSource(std::weak_ptr<CollectionViewDataSource> d) { dataSource_ = std::move(d); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    template <typename T> void registerCell(const std::string& identifier) {
        list_.registerCell(identifier, [identifier] { return made<T>(identifier); });
    }
    template <typename T> void registerSupplementaryView(const std::string& kind, const std::string& identifier) {
        supplementaryPool_.registerFactory(kind + "/" + identifier, [identifier] { return made<T>(identifier); });
    }
    // From the pool, else a new one of the registered class; nothing when the identifier was never registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& ip);
    std::shared_ptr<CollectionReusableView>
    dequeueReusableSupplementaryView(const std::string& kind, const std::string& identifier, const IndexPath& ip);
    size_t reusePoolSize(const std::string& identifier) const { return list_.poolSize(identifier); }

    void reloadData();
    void reloadSections(const std::vector<int>& sections);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);

    int numberOfSections() const { return static_cast<int>(itemCounts_.size()); }
    int numberOfItemsInSection(int section) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& ip) const;
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, int section) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;
    Rect frameForItemAtIndexPath(const IndexPath& ip) const;
    void scrollToItemAtIndexPath(const IndexPath& ip, CollectionScrollPosition position, bool animated);

    bool allowsSelection() const { return list_.allowsSelection(); }
    void setAllowsSelection(bool on) { list_.setAllowsSelection(on); }
    bool allowsMultipleSelection() const { return list_.allowsMultipleSelection(); }
    void setAllowsMultipleSelection(bool on) { list_.setAllowsMultipleSelection(on); }
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const IndexPath& ip, bool animated, CollectionScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& ip, bool animated);
    // A user's tap on the item.
    void userSelectItemAtIndexPath(const IndexPath& ip);

    void layoutSubviews() override;
    bool constraintsDefineContentSize() const override { return false; }

protected:
    void contentOffsetDidChange() override;

private:
    struct Supplementary {
        std::string kind;
        int section;
        friend auto operator<=>(const Supplementary&, const Supplementary&) = default;
    };
    // A new view of a registered class carries the identifier it was registered under.
    template <typename T> static std::shared_ptr<T> made(const std::string& identifier) {
        auto view = std::make_shared<T>();
        view->setReuseIdentifier(identifier);
        return view;
    }
    void relayout();
    void layoutVisible();
    ListCore<CollectionViewCell>::Hooks listHooks();
    void tell(void (CollectionViewDelegate::*event)(CollectionView&, const IndexPath&), const IndexPath& ip);
    // Headers and footers that keep(key) refuses go back to their pool.
    void recycleSupplementaryUnless(const std::function<bool(const Supplementary&)>& keep);

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    ListCore<CollectionViewCell> list_;
    // Section headers and footers, kept by kind and identifier.
    ReusePool<CollectionReusableView> supplementaryPool_;
    std::map<Supplementary, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
    std::vector<int> itemCounts_;
    bool loaded_ = false;
    bool layingOut_ = false;
    double laidOutWidth_ = -1;
};

} // namespace ui
