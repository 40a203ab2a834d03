#pragma once

#include "browse/CategoryModel.h"
#include "core/model/ChannelModel.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/PagedListFeed.h"
#include "platform/rt/Json.h"
#include "platform/ui/CollectionView.h"

#include <cstdint>
#include <memory>
#include <vector>

class PelDataStatusView;
struct OrvRequestError;
namespace ui {
class RefreshAutoFooter;
}

// The root screen of the channels tab: the server's channel categories as chips (at most three rows of four)
// over a two-column grid of the selected category's live channels, 30 a page. Both are shown at once from the
// cache files of earlier loads and then refreshed. Only the reply of the request that is still current is
// applied: a chip tap or a reload makes the earlier requests' replies stale, and only a first page of the first
// category is ever cached. Another chip whose first page comes to nothing keeps no channel of the old chip.
class ChannelViewController : public BaseViewController,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegate {
public:
    static constexpr const char* kTitle = "频道";
    static constexpr const char* kCategoryCache = "ombra_cache_02.do";
    static constexpr const char* kChannelCache = "ombra_cache_03.do";
    static constexpr const char* kCategoryCellId = "CateGoryCell";
    static constexpr const char* kChannelCellId = "ChannelCell";
    static constexpr const char* kNetworkFailed = "网络连接失败";

    static std::shared_ptr<ChannelViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void getCategory();
    // The reply is read off the main thread, shared rather than copied.
    void resolveCategoryData(std::shared_ptr<const rt::Json> reply, bool isLocal);
    // more: the page after the last one shown, appended; else page 1, replacing the grid.
    void getChannelList(bool more, bool isCache);
    // Appends the reply's channels and updates the footer, the status view and the grid.
    void resolveChannelList(rt::Json reply);

    const std::shared_ptr<ui::CollectionView>& categoryView();
    const std::shared_ptr<ui::CollectionView>& channelView();

    int numberOfItemsInSection(ui::CollectionView& view, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& ip) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& ip) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& view, int section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& view, int section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& view, int section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& ip) override;

    int64_t categoryIndex() const { return categoryIndex_; }
    int64_t pageIndex() const;
    const std::vector<std::shared_ptr<CategoryModel>>& categorys() const { return categorys_; }
    const std::vector<std::shared_ptr<ChannelModel>>& channels() const { return channels_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<ui::RefreshAutoFooter>& footer() const { return footer_; }

protected:
    // Reads the chips of a "channel_category" reply; runs on the global queue.
    virtual std::vector<std::shared_ptr<CategoryModel>> parseCategoryData(const rt::Json& reply) const;

private:
    std::shared_ptr<ChannelViewController> self();
    // One "channel_list" page as read.
    struct ChannelPage {
        std::vector<std::shared_ptr<ChannelModel>> channels;
        int64_t total = 0;
    };
    using Feed = PagedListFeed<ChannelPage>;
    void makeFeed();
    void applyChannelList(ChannelPage page, const ListPager::Request& request);
    void categoryFailed(const OrvRequestError& error);
    // The retry: the status view hides and the progress notice shows while the tab loads again.
    void loadAgain();
    void showNoCategories();
    void endFooterRefreshing();

    int64_t categoryIndex_ = 0;
    // A chip tap or reload asks for a first page, and a reply to anything older belongs to a grid no longer shown.
    std::shared_ptr<Feed> feed_;
    // The chip whose first page was asked for last.
    int64_t firstPageCategory_ = 0;
    // Chip parses are numbered as they start; the newest one applied wins over any older one still running.
    uint64_t categoryParseSerial_ = 0;
    uint64_t categoryAppliedSerial_ = 0;
    std::vector<std::shared_ptr<CategoryModel>> categorys_;
    std::vector<std::shared_ptr<ChannelModel>> channels_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<ui::CollectionView> categoryView_;
    std::shared_ptr<ui::CollectionView> channelView_;
    std::shared_ptr<ui::RefreshAutoFooter> footer_;
};
