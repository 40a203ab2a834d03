#pragma once

#include "campaign/LotteryModel.h"
#include "campaign/MessageModel.h"
#include "core/ui/BaseViewController.h"
#include "platform/rt/Json.h"

#include <cstdint>
#include <memory>
#include <string>

class PelDataStatusView;
namespace net {
class HttpTask;
}
namespace ui {
class Button;
class Control;
class Label;
class View;
} // namespace ui

// One claimed ticket: its issue and numbers with the draw result of "search_lottery", and for a winning
// ticket the button that shows the cash-out code.
class CaiPiaoDetailViewController : public BaseViewController {
public:
    static constexpr const char* kCashOut = "立即体现";
    // Paragraph line spacing of the ticket text.
    static constexpr double kLineSpacing = 5;

    static std::shared_ptr<CaiPiaoDetailViewController> initWithMessageData(std::shared_ptr<MessageModel> message);
    CaiPiaoDetailViewController();
    ~CaiPiaoDetailViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void searchLottery();
    // code: the reply's "code".
    void loadContentView(int64_t code);
    void submitOnClick(ui::Control& sender);

    // The ticket text for a reply: the issue and numbers, then the result line.
    static std::string ticketText(const MessageModel& message, const LotteryModel* lottery, int64_t code);
    // A ticket wins with a cash-out address and a prize above 0.
    static bool isWinning(const LotteryModel* lottery);

    const std::shared_ptr<MessageModel>& messagedata() const { return messagedata_; }
    const std::shared_ptr<LotteryModel>& lotermodel() const { return lotermodel_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<ui::Label>& ticketLabel() const { return ticketLabel_; }
    // Nothing until a winning reply came.
    const std::shared_ptr<ui::Button>& cashOutButton() const { return cashOutButton_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }

private:
    void lotteryAnswered(const rt::Json& reply);

    std::shared_ptr<MessageModel> messagedata_;
    std::shared_ptr<LotteryModel> lotermodel_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Label> ticketLabel_;
    std::shared_ptr<ui::Button> cashOutButton_;
    std::shared_ptr<net::HttpTask> request_;
    bool reloadOnAppear_ = false; // the load was cancelled by the page going off screen
};
