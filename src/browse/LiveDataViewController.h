#pragma once

#include "core/model/BannerModel.h"
#include "core/model/BillModel.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/PagedListFeed.h"
#include "core/ui/WixLoopViewDelegate.h"
#include "platform/rt/Json.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OrvHeaderRefresh;
class PelDataStatusView;
class WixLoopView;
namespace ui {
class RefreshAutoFooter;
}

// One programme category of the programme-lists tab: its banners in a carousel over its programmes, 30 a page,
// with pull-to-refresh and load-more. The first page of each category is kept in a cache file and shown at once
// on the next visit, however late its read ends, unless the server's own first page has shown by then. A tap acts
// on the programme's state at the moment of the tap: live plays, upcoming opens the detail page, ended says so.
//
// The tab may hand the page another category; from then on, replies to the old category are neither shown nor
// cached, a first page wins over every load-more sent before it landed, and a new category whose first page comes
// to nothing keeps no row of the old one.
class LiveDataViewController : public BaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public WixLoopViewDelegate {
public:
    static constexpr const char* kEnded = "已结束";
    static constexpr const char* kPlayBillCell = "PlayBillCell";
    static constexpr const char* kSportsCell = "SportsCell";

    static std::shared_ptr<LiveDataViewController> initWithCategoryId(int64_t pcId);
    // The cache file of a category's first page.
    static std::string cacheFileName(int64_t pcId);

    void viewDidLoad() override;

    // Another id loads that category's first page in place of the running request; the same id does nothing.
    void updateDataWithCategoryId(int64_t pcId);
    void getChannelList(bool more);
    void loadBannerView();

    int64_t pc_id() const { return pc_id_; }
    int64_t pageIndex() const;
    const std::vector<std::shared_ptr<BannerModel>>& banners() const { return banners_; }
    const std::vector<std::shared_ptr<BillModel>>& channels() const { return channels_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<WixLoopView>& bannerView() const { return bannerView_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<OrvHeaderRefresh>& header() const { return header_; }
    const std::shared_ptr<ui::RefreshAutoFooter>& footer() const { return footer_; }

    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;

    int64_t countOfImageForWixLoopView(WixLoopView& loopView) override;
    std::shared_ptr<ui::View> viewForWixLoopView(WixLoopView& loopView, int64_t index) override;
    void selectViewAtIndex(WixLoopView& loopView, int64_t index) override;

    explicit LiveDataViewController(int64_t pcId) : pc_id_(pcId) {}
    ~LiveDataViewController() override;

private:
    struct Page {
        std::vector<std::shared_ptr<BannerModel>> banners;
        std::vector<std::shared_ptr<BillModel>> programmes;
        int64_t total = 0;
    };
    using Feed = PagedListFeed<Page>;
    std::shared_ptr<LiveDataViewController> self();
    void makeFeed();
    static Page parsePage(const rt::Json& reply);
    // A page that came to nothing; emptied: the list held another category's rows, which go.
    void gaveBack(bool refused, bool emptied);
    // Replaces the lists with a first page, or appends a later one.
    void applyPage(Page page, const ListPager::Request& request);
    void endRefreshing();
    void showState(const std::shared_ptr<BillModel>& programme, int64_t state);

    int64_t pc_id_ = 0;
    std::shared_ptr<Feed> feed_;
    std::vector<std::shared_ptr<BannerModel>> banners_;
    std::vector<std::shared_ptr<BillModel>> channels_;
    std::shared_ptr<WixLoopView> bannerView_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<OrvHeaderRefresh> header_;
    std::shared_ptr<ui::RefreshAutoFooter> footer_;
};
