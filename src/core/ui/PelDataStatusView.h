#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

// The overlay a list or detail screen lays over its content when it has nothing to show: hidden (0), the network
// failed (1; a tap anywhere retries), or the server had no data (2). The owner decides what it shows and, in
// retryBlcok, usually hides it and loads again.
class PelDataStatusView : public ui::View {
public:
    // What the no-data state does with a touch. By default it takes it and does nothing; over a list that can
    // be pulled it lets touches through, so a pull reaches the list's refresh header; where there is nothing to
    // pull it retries like the network error.
    enum class NoDataTouch { Ignored, PassedToList, Retry };

    static constexpr const char* kNetworkErrorImage = "icon_error_network";
    static constexpr const char* kNetworkErrorText = "无法连接到网络";
    static constexpr const char* kNoDataImage = "icon_error_notdata";
    static constexpr const char* kNoDataText = "暂无数据~";
    static constexpr double kImageSide = 80;
    // The states setState takes; any other leaves the view as it was.
    static constexpr int64_t kHidden = 0;
    static constexpr int64_t kNetworkFailed = 1;
    static constexpr int64_t kNoData = 2;

    static std::shared_ptr<PelDataStatusView> create();
    static std::shared_ptr<PelDataStatusView> create(const ui::Rect& frame);
    // Made and added to `parent`, edge to edge with `cover` (the parent itself when not given).
    static std::shared_ptr<PelDataStatusView> createOver(const std::shared_ptr<ui::View>& parent,
                                                         const std::shared_ptr<ui::View>& cover = nullptr);

    void setState(int64_t state);
    // The last of the three states that was set.
    int64_t state() const { return state_; }
    void setNoDataTouch(NoDataTouch touch) { noDataTouch_ = touch; }
    void setRetryBlcok(std::function<void()> block) { retryBlcok = std::move(block); }
    void btnRetry(ui::Control& sender);
    // Runs the retry while the view says "暂无数据~". A tab root calls it each time it appears, so a tab left with
    // nothing to show asks again whenever the person comes back to it.
    void retryIfNoData();
    // Shows the texts without a picture from now on, the text line centred in the view.
    void hideImageView();

    std::function<void()> retryBlcok;

    const std::shared_ptr<ui::Button>& retryButton() const { return retryButton_; }
    const std::shared_ptr<ui::ImageView>& statusImageView() const { return statusImageView_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }

protected:
    PelDataStatusView() = default;
    explicit PelDataStatusView(const ui::Rect& frame) : ui::View(frame) {}
    void loadView();

private:
    std::shared_ptr<ui::Button> retryButton_;
    std::shared_ptr<ui::ImageView> statusImageView_;
    std::shared_ptr<ui::Label> stateLabel_;
    int64_t state_ = 0;
    NoDataTouch noDataTouch_ = NoDataTouch::Ignored;
};
