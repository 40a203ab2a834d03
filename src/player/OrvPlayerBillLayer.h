#pragma once

#include "core/model/EPGModel.h"
#include "core/model/GuidePage.h"
#include "core/ui/PagedListFeed.h"
#include "platform/ui/TableView.h"
#include "player/OrvPlayerBillLayerDelegate.h"
#include "player/OrvPlayerLayer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class OrvPlayerConfig;
class PelDataStatusView;
namespace ui {
class ActivityIndicatorView;
class RefreshAutoFooter;
} // namespace ui

// The programme list of the channel being played: its guide, loaded 30 entries a page as the user scrolls, each
// row with its start, name and state. A tap on a reservable row reserves it with the server, then keeps the
// reservation in the local table and rebuilds the reminders; a tap on a reserved row cancels it the same way.
// The list loads when the panel is first shown and is kept for later shows.
class OrvPlayerBillLayer : public OrvPlayerLayer, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kSeparatorColor = "#1F1F1F";
    static constexpr const char* kNetworkFailed = "网络连接失败";
    static constexpr const char* kReserveFailed = "预约失败";
    static constexpr const char* kCancelFailed = "取消失败";

    // The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerBillLayer> create(const std::shared_ptr<ui::View>& root,
                                                      std::shared_ptr<OrvPlayerConfig> config);
    // A running guide request is cancelled.
    ~OrvPlayerBillLayer() override;

    // Starts hidden.
    void attach() override;
    // Shows the panel; the first show also loads the first page.
    void show() override;
    // One guide request: the next page when `more`, else the first page again.
    void getBillData(bool more);
    // The local side of a reservation (state 2) or a cancellation (state 3) that the server accepted.
    void reserveLocalData(const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row);
    void autoFadeOutControlBar();
    void oneFingerTwoTaps() override;

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    // Nothing until the panel is first shown.
    const std::optional<std::vector<std::shared_ptr<EPGModel>>>& bills() const { return bills_; }
    int64_t pageIndex() const;
    const std::shared_ptr<ui::TableView>& lineTable() const { return lineTable_; }
    const std::shared_ptr<ui::RefreshAutoFooter>& footer() const { return footer_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    // The busy spinner over the whole panel; hidden while nothing runs.
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }

    std::weak_ptr<OrvPlayerBillLayerDelegate> delegate;

    // Table data source and delegate.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView&) override;

protected:
    OrvPlayerBillLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    void setUp() override;

private:
    void endFooterRefreshing();
    using Feed = PagedListFeed<GuidePage>;
    void makeFeed();
    void applyPage(GuidePage page, const ListPager::Request& request);
    // The tapped entry's state, known again: show it, or ask the server to reserve or cancel.
    void tappedEntry(const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row);
    // The answer to a reservation or cancellation, and its local write, need no panel: a change the server has
    // accepted is kept even when the panel has gone meanwhile; only the view updates are skipped then.
    static void predateAnswered(const std::weak_ptr<OrvPlayerBillLayer>& weak, const rt::Json& reply,
                                const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row,
                                const std::string& channelName);
    static void writeReservation(const std::weak_ptr<OrvPlayerBillLayer>& weak, const std::shared_ptr<EPGModel>& model,
                                 int64_t state, int64_t row, const std::string& channelName);
    // Shows the model's state on its row, when the row is in view and still holds that model.
    void refreshRow(const std::shared_ptr<EPGModel>& model, int64_t row);

    std::shared_ptr<OrvPlayerConfig> config_;
    std::optional<std::vector<std::shared_ptr<EPGModel>>> bills_;
    std::shared_ptr<Feed> feed_;
    std::shared_ptr<ui::TableView> lineTable_;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<ui::RefreshAutoFooter> footer_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
};
