#pragma once

#include "core/db/ReservationChanges.h"
#include "core/ui/BaseViewController.h"
#include "mine/ReserveModel.h"
#include "platform/rt/Json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BaseLabel;
class PelDataStatusView;
namespace net {
class HttpTask;
}
namespace ui {
class Button;
class Control;
class NavigationController;
class RollingDigitsLabel;
class View;
} // namespace ui

// The page of one upcoming programme or guide entry: name, start, how many reserved it, one button that
// reserves or cancels it and four share buttons. Whether it is reserved comes from the local table alone. An
// accepted change is written to the local table and the reminders are rebuilt even when the page has gone
// by the time the server answers. A change made elsewhere shows here, and reaches the opener, as it lands.
class ReserveDetailViewController : public BaseViewController {
public:
    static constexpr const char* kReserveTitle = "立即预约";
    static constexpr const char* kCancelTitle = "取消预约";
    static constexpr const char* kReservedColor = "#cfcfcf";
    static constexpr const char* kReservableColor = "#2f90e6";

    // preType: 1 a guide entry (pgId is its epg_id), 2 a programme. The page loads its view, and so starts its
    // first load, at once.
    static std::shared_ptr<ReserveDetailViewController> create(int64_t channelId, int64_t pgId, int64_t preType);
    ReserveDetailViewController(int64_t channelId, int64_t pgId, int64_t preType);
    ~ReserveDetailViewController() override;

    // Told, when the page disappears, whether the programme is now reserved; not told when the page never
    // learnt it (its load failed or has not finished). When a change is still on its way then, told once its
    // local write has finished, also when the page has gone by then. Told at once when a change made elsewhere
    // turns the programme's state while the page is open.
    std::function<void(bool reserved)> didBlock;
    void setDidBlock(std::function<void(bool)> block) { didBlock = std::move(block); }

    int64_t channel_id() const { return channel_id_; }
    int64_t pg_id() const { return pg_id_; }
    int64_t preType() const { return preType_; }
    const std::shared_ptr<ReserveModel>& reservedata() const { return reservedata_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // "get_programe_predate"; also the status view's retry.
    void getReserveData();
    // The reserve button: "post_user_predate".
    void didReserve(ui::Control& sender);
    // The share buttons; the tag is the share target.
    void onClickShareBtn(ui::Control& sender);
    void backViewController(ui::Control& sender);

    // For the tests and the openers: what the page shows.
    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<BaseLabel>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<ui::RollingDigitsLabel>& animatedView() const { return animatedView_; }
    const std::shared_ptr<ui::Button>& reserveBtn() const { return reserveBtn_; }
    const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::Button>& shareButton(int tag) const;
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }
    // A change is on its way to the server or the local table; the button takes no second tap meanwhile.
    bool isReserving() const { return reserving_; }

private:
    void buildControls();
    void showReserveData(const rt::Json& reply);
    void setReserved(bool reserved);
    // The progress notice, with the back button kept above it.
    void showProgressKeepingTheWayBack();
    // Another page or panel changed a reservation: follow the table when it is this programme.
    void reservationChanged(const ReservationChanges::Change& change);
    void reserveRefused(const rt::Json& reply);
    bool isReservedLocally() const;
    // A change has ended (accepted and written, refused or failed) in this state.
    void changeSettled(bool reserved);
    std::string shareText() const;

    int64_t channel_id_ = 0;
    int64_t pg_id_ = 0;
    int64_t preType_ = 0;
    std::shared_ptr<ReserveModel> reservedata_;
    bool loaded_ = false;
    bool reserving_ = false;
    bool reloadOnAppear_ = false; // a load was cancelled by the page going off screen
    bool reportPending_ = false;  // the page went while a change was on its way: tell the opener when it ends

    std::shared_ptr<BaseLabel> nameLabel_;
    std::shared_ptr<BaseLabel> timeLabel_;
    std::shared_ptr<ui::View> bottomView_;
    std::shared_ptr<ui::RollingDigitsLabel> animatedView_;
    std::shared_ptr<ui::Button> reserveBtn_;
    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::Button> shareButtons_[4];
    std::shared_ptr<ui::View> shareRow_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<net::HttpTask> request_;
    std::weak_ptr<ui::NavigationController> stack_; // the stack whose bar the page hides while shown
};
