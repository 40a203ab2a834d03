#pragma once

#include "browse/CategoryModel.h"
#include "core/model/EPGModel.h"
#include "core/model/GuidePage.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/PagedListFeed.h"
#include "platform/rt/Json.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChannelAllView;
class EpgTimeView;
class OrvHeaderRefresh;
class PelDataStatusView;
class QuinSegmentedControl;
struct OrvRequestError;
namespace ui {
class RefreshAutoFooter;
}

// The all-channels programme guide, a page of the programme-lists tab: the guide of one channel for one day, 30
// entries a page, under a two-segment bar whose segments open the channel picker and the day picker. A tap on a
// live entry plays it, on an upcoming one opens its detail page, on an ended one says so.
//
// Only the newest request counts: a channel or day change, or a fresh first page, makes every reply still on its
// way stale, and a stale reply is dropped unseen. A load-more that fails or is refused keeps the footer and is
// asked for again by the next one; a new channel or day whose first page fails keeps no row of the one before.
class LiveAllViewController : public BaseViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kAllChannels = "所有频道";
    static constexpr const char* kToday = "今天";
    static constexpr const char* kEnded = "已结束";
    static constexpr double kBarGap = 5;
    // The bar's segments: each picker writes its title at its own one, whatever the bar has selected by then.
    static constexpr int kChannelSegment = 0;
    static constexpr int kDaySegment = 1;

    static std::shared_ptr<LiveAllViewController> create();

    // The guide's filter bar for a screen this wide: the channel's half (titled firstTitle) and the day's, each with
    // its arrow, a divider between them, nothing selected. The owner adds its own target.
    static std::shared_ptr<QuinSegmentedControl> makeFilterBar(double width, const std::string& firstTitle);

    // The day segment's title for a day: "今天" on the day of now, else "MM月dd日".
    static std::string dayTitle(double day, double now);
    // The "date" of a guide request: the calendar date of the moment.
    static std::string dayKey(double day);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void getChannelList();
    void loadFilterView(std::vector<CategoryModel> categories);
    void getBillData(bool more);
    void segmentedControlChangedValue(QuinSegmentedControl& control);

    int64_t pageIndex() const;
    const std::vector<std::shared_ptr<EPGModel>>& channels() const { return channels_; }
    const std::optional<ChannelModel>& selectedChannel() const { return selectedChannel_; }
    double epgDayTime() const { return epgDayTime_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<QuinSegmentedControl>& segmentedControl() const { return segmentedControl_; }
    const std::shared_ptr<ChannelAllView>& channelAllView() const { return channelAllView_; }
    const std::shared_ptr<EpgTimeView>& epgTimeView() const { return epgTimeView_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<OrvHeaderRefresh>& header() const { return header_; }
    const std::shared_ptr<ui::RefreshAutoFooter>& footer() const { return footer_; }

    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;

    LiveAllViewController() = default;
    ~LiveAllViewController() override;

private:
    std::shared_ptr<LiveAllViewController> self();
    void channelListAnswered(uint64_t serial, const rt::Json& reply);
    void channelListFailed(uint64_t serial, const OrvRequestError& error);
    void makeFeed();
    void applyPage(const ListPager::Request& request, GuidePage page);
    // A failed or refused page: the rows stay and the page is asked for again, unless they were another channel's
    // or day's (emptied), which go.
    void pageGivenBack(bool emptied);
    void endRefreshing();
    void didPickChannel(const std::optional<ChannelModel>& channel);
    void didPickDay(double day);
    // Page 1 again for the channel and day now chosen, through the header as a pull would.
    void reloadFirstPage();
    // Shows the entry's state on its row, when the list still holds it and the row is in view.
    void showState(const std::shared_ptr<EPGModel>& entry, int64_t state);

    std::shared_ptr<QuinSegmentedControl> segmentedControl_;
    std::shared_ptr<ChannelAllView> channelAllView_;
    std::shared_ptr<EpgTimeView> epgTimeView_;
    std::optional<ChannelModel> selectedChannel_;
    double epgDayTime_ = 0;
    using Feed = PagedListFeed<GuidePage>;
    std::shared_ptr<Feed> feed_;
    std::vector<std::shared_ptr<EPGModel>> channels_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<OrvHeaderRefresh> header_;
    std::shared_ptr<ui::RefreshAutoFooter> footer_;
    uint64_t channelListSerial_ = 0;
    // The network error over an emptied list of a chosen channel or day: its retry asks for that first page.
    bool retryFirstPage_ = false;
};
