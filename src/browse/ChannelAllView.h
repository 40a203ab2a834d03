#pragma once

#include "browse/CategoryModel.h"
#include "browse/DropDownPicker.h"
#include "platform/ui/CollectionView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The guide's channel picker: under the filter bar it dims the list and rolls down every channel, grouped by
// category, three to a row. A tap on a channel hands it to the guide at once while the list rolls up; a tap on
// the dimmed part closes it and hands nothing. Closed means alpha 0 and a list of no height.
class ChannelAllView : public DropDownPicker, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr const char* kItemIdentifier = "ItemCell";
    static constexpr const char* kTitleIdentifier = "TitleCell";

    static std::shared_ptr<ChannelAllView> create();

    // Shows the categories and marks the first channel of the first one, when it has any.
    void setCategoryData(std::vector<CategoryModel> categories);
    const std::vector<CategoryModel>& categoryData() const { return categoryData_; }

    std::function<void(std::optional<ChannelModel>)> channelBlcok;
    void setChannelBlcok(std::function<void(std::optional<ChannelModel>)> block) { channelBlcok = std::move(block); }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }

    int numberOfSectionsInCollectionView(ui::CollectionView&) override;
    int numberOfItemsInSection(ui::CollectionView&, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collection,
                                                                   const ui::IndexPath& path) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& collection,
                                                                                  const std::string& kind,
                                                                                  const ui::IndexPath& path) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, int) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, int) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, int) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView&, int) override;
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) override;

    ChannelAllView() = default;

protected:
    // The dimmed part was tapped: the guide hears of the closing, with nothing.
    void closedByBackground() override;

private:
    void setUp();
    const ChannelModel* channelAt(const ui::IndexPath& path) const;

    std::vector<CategoryModel> categoryData_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};
