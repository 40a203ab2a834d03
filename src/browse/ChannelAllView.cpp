/*
 * Makes the channel picker the data source and delegate of its own collection view. Sections are
 * categories, items are their channels, and each section is headed by its category's name. Every
 * index lookup goes through objectAtIndexSafe, so a path past the data gives an empty title or no
 * channel instead of a read out of range. Choosing a channel closes the drop-down and then passes
 * the channel to channelBlcok.
 */
#include "browse/ChannelAllView.h"

#include "browse/CategoryItemCell.h"
#include "browse/CategoryTitleReusableView.h"
#include "core/util/SafeIndex.h"
#include "platform/ui/Screen.h"

namespace {
double screenWidth() {
    return ui::Screen::bounds().width();
}
} // namespace

std::shared_ptr<ChannelAllView> ChannelAllView::create() {
    auto view = std::make_shared<ChannelAllView>();
    view->setUp();
    return view;
}

// The picker hands itself to the list only as weak pointers, so the list never keeps the picker
// alive.
void ChannelAllView::setUp() {
    auto self = std::static_pointer_cast<ChannelAllView>(sharedView());
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = ui::ScrollDirection::Vertical;
    // The delegate gives the spacing; the layout's own is not used.
    layout->minimumLineSpacing = 0;
    // The list starts at height 0, closed; setUpDropDown takes it over for the rolling down and
    // up.
    collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, screenWidth(), 0}, layout);
    collectionView_->setBackgroundColor(ui::Color::white());
    // The bottom inset keeps the last row of tiles 7 clear of the list's edge.
    collectionView_->setContentInset({0, 0, 7, 0});
    collectionView_->setAlwaysBounceVertical(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->registerCell<CategoryItemCell>(kItemIdentifier);
    collectionView_->registerSupplementaryView<CategoryTitleReusableView>(ui::CollectionView::kSectionHeader,
                                                                          kTitleIdentifier);
    collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self));
    setUpDropDown(collectionView_);
}

// The data is reloaded before the selection so that item {0, 0} exists when it is marked. With no
// categories, or a first category without channels, nothing is marked. A scroll position of None
// leaves the list where it is.
void ChannelAllView::setCategoryData(std::vector<CategoryModel> categories) {
    categoryData_ = std::move(categories);
    collectionView_->reloadData();
    if (!categoryData_.empty() && !categoryData_.front().channel_list.empty())
        collectionView_->selectItemAtIndexPath({0, 0}, true, ui::CollectionScrollPosition::None);
}

void ChannelAllView::closedByBackground() {
    if (channelBlcok)
        channelBlcok(std::nullopt);
}

// Returns nullptr when the section or the row is out of range, for either list.
const ChannelModel* ChannelAllView::channelAt(const ui::IndexPath& path) const {
    const CategoryModel* category = objectAtIndexSafe(categoryData_, path.section);
    return category ? objectAtIndexSafe(category->channel_list, path.row) : nullptr;
}

int ChannelAllView::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return int(categoryData_.size());
}

int ChannelAllView::numberOfItemsInSection(ui::CollectionView&, int section) {
    const CategoryModel* category = objectAtIndexSafe(categoryData_, section);
    return category ? int(category->channel_list.size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell> ChannelAllView::cellForItemAtIndexPath(ui::CollectionView& collection,
                                                                               const ui::IndexPath& path) {
    // When the list gives back no cell of this class, a fresh one is made so a cell is always
    // returned.
    auto cell = std::dynamic_pointer_cast<CategoryItemCell>(collection.dequeueReusableCell(kItemIdentifier, path));
    if (!cell)
        cell = std::make_shared<CategoryItemCell>();
    const ChannelModel* channel = channelAt(path);
    cell->setTitle(channel ? channel->channel_name : std::string());
    return cell;
}

std::shared_ptr<ui::CollectionReusableView>
ChannelAllView::viewForSupplementaryElementOfKind(ui::CollectionView& collection, const std::string& kind,
                                                  const ui::IndexPath& path) {
    auto header = std::dynamic_pointer_cast<CategoryTitleReusableView>(
        collection.dequeueReusableSupplementaryView(kind, kTitleIdentifier, path));
    // Returns no header when the dequeued view is not a category title.
    if (!header)
        return nullptr;
    const CategoryModel* category = objectAtIndexSafe(categoryData_, path.section);
    header->setTitle(category ? category->cat_name : std::string());
    return header;
}

std::optional<ui::Size> ChannelAllView::sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) {
    double w = screenWidth();
    // Three tiles share the width left after the two 9 insets and two 7 gaps: for a width of 375,
    // (375 − 32) / 3 ≈ 114.3 wide and 37.5 high.
    return ui::Size{(w - 18 - 14) / 3, w / 10};
}

std::optional<ui::EdgeInsets> ChannelAllView::insetForSectionAtIndex(ui::CollectionView&, int) {
    return ui::EdgeInsets{0, 9, 0, 9};
}

std::optional<double> ChannelAllView::minimumLineSpacingForSectionAtIndex(ui::CollectionView&, int) {
    return 7.0;
}

std::optional<double> ChannelAllView::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, int) {
    return 7.0;
}

std::optional<ui::Size> ChannelAllView::referenceSizeForHeaderInSection(ui::CollectionView&, int) {
    // The header spans the picker's whole width; its height follows the screen's width.
    return ui::Size{width(), screenWidth() / 8.421052631578947};
}

// The picker closes first, then hands the channel on. A path with no channel closes it without
// calling channelBlcok at all, unlike closedByBackground, which calls it with nothing.
void ChannelAllView::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) {
    disappear(nullptr);
    const ChannelModel* channel = channelAt(path);
    if (channelBlcok && channel)
        channelBlcok(*channel);
}
