/*
 * Shows one claimed ticket and its draw result, with a cash-out path for a winner. viewDidLoad
 * adds a hidden status view over the page and calls searchLottery, which shows the progress HUD,
 * cancels any earlier request and sends search_lottery. The reply goes to lotteryAnswered, which
 * keeps the data as a LotteryModel only when its code is 0. loadContentView then rebuilds the
 * header, date and ticket text, plus, for a winning ticket, the cash-out button that opens
 * CaiPiaoCodeView in a dimmed pop-up. A failed or unreadable reply turns the status view to its
 * retry state, and a load cut off by leaving the page runs again when the page reappears.
 */
#include "campaign/CaiPiaoDetailViewController.h"

#include "campaign/CaiPiaoCodeView.h"
#include "campaign/CaiPiaoViewController.h"
#include "campaign/ClaimedTicketHeader.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/Utils.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"

#include <cstdlib>

namespace {

constexpr const char* kTitle = "我的消息";
constexpr double kPopupMaskAlpha = 0.8;

// Used to turn the separators of the vote numbers into spaces: "03/11/25" becomes "03 11 25".
std::string replaceAll(std::string text, char from, char to) {
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

} // namespace

std::shared_ptr<CaiPiaoDetailViewController>
CaiPiaoDetailViewController::initWithMessageData(std::shared_ptr<MessageModel> message) {
    auto page = std::make_shared<CaiPiaoDetailViewController>();
    // A null message is replaced by an empty one, so the page can dereference messagedata_ without
    // checks.
    page->messagedata_ = message ? std::move(message) : std::make_shared<MessageModel>();
    return page;
}

CaiPiaoDetailViewController::CaiPiaoDetailViewController() : messagedata_(std::make_shared<MessageModel>()) {}

CaiPiaoDetailViewController::~CaiPiaoDetailViewController() {
    // Stops a request still running when the page is destroyed.
    if (request_)
        request_->cancel();
}

void CaiPiaoDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();
    dataStatusView_ = PelDataStatusView::createOver(root);
    // Hidden until a load fails; it lies above the content, which is inserted below it.
    dataStatusView_->setHidden(true);

    searchLottery();

    dataStatusView_->setRetryBlcok(
        rt::weakCallback(std::static_pointer_cast<CaiPiaoDetailViewController>(shared_from_this()), [](auto page) {
            // State 0 before searching again leaves the retry state while the new request runs.
            page->dataStatusView_->setState(0);
            page->searchLottery();
        }));
}

void CaiPiaoDetailViewController::searchLottery() {
    showProgressHud();
    auto self = std::static_pointer_cast<CaiPiaoDetailViewController>(shared_from_this());
    // The earlier request, if any, is cancelled; its error callback sees the cancellation and
    // returns, leaving the HUD to this load.
    if (request_)
        request_->cancel();
    // The server knows the user's ticket: the command carries nothing of the row that was tapped.
    request_ = OrvRequestService::requestWithCommand(
        "search_lottery", nullptr,
        rt::weakCallback(self, [](auto page, const rt::Json& reply) { page->lotteryAnswered(reply); }),
        rt::weakCallback(self, [](auto page, const OrvRequestError& error) {
            if (error.cancelled())
                return; // a newer load runs, or the page went off screen and has seen to its notice
            page->hideProgressHud();
            page->dataStatusView_->setState(1);
        }));
}

void CaiPiaoDetailViewController::lotteryAnswered(const rt::Json& reply) {
    hideProgressHud();
    // Without a readable "code" nothing can be told about the draw: offer a retry rather than a result.
    auto read = ModelMapper::replyCode(reply);
    if (!read) {
        dataStatusView_->setState(1);
        return;
    }
    int64_t code = *read;
    // Cleared first so a non-zero code, or a reply with no "data", shows no earlier result and no
    // cash-out button.
    lotermodel_.reset();
    if (code == 0)
        if (auto data = reply.find("data"); data != reply.end())
            lotermodel_ = ModelMapper::makeShared<LotteryModel>(*data);
    loadContentView(code);
}

bool CaiPiaoDetailViewController::isWinning(const LotteryModel* lottery) {
    // cache_url must be present and prize must parse above 0: "12.5" wins, while "0", "" and "abc"
    // read as 0 and do not.
    return lottery && lottery->cache_url && std::strtod(lottery->prize.c_str(), nullptr) > 0;
}

std::string CaiPiaoDetailViewController::ticketText(const MessageModel& message, const LotteryModel* lottery,
                                                    int64_t code) {
    std::string text =
        "恭喜您获得" + message.issue + "期彩票一注\r\n彩票号码：" + replaceAll(message.voteNums, '/', ' ');
    // There are three outcomes. A win names grade and prize. A non-zero code, or a ticket that
    // came back without a win, gets the not-yet-drawn line. Only code 0 with no data gets the
    // did-not-win line; so code 0 with prize "0" prints not-yet-drawn.
    if (isWinning(lottery))
        text += "\r\n中奖情况：恭喜您获得" + lottery->grade + "等奖 " + lottery->prize + "元人民币";
    else if (code != 0 || lottery)
        text += "\r\n中奖情况：还未开奖！";
    else
        text += "\r\n中奖情况：很遗憾，您未中奖!";
    return text;
}

void CaiPiaoDetailViewController::loadContentView(int64_t code) {
    const double W = ui::Screen::bounds().width();
    auto root = view();
    // A retry builds the content again.
    if (contentView_)
        contentView_->removeFromSuperview();
    // Reset so a rebuilt page without a win keeps no button from before.
    cashOutButton_.reset();
    contentView_ = std::make_shared<ui::View>();
    // Inserted below the status view so the retry state still covers the content.
    root->insertSubviewBelow(contentView_, dataStatusView_.get());
    contentView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(root); });
    const auto& content = contentView_;

    auto confirm = ClaimedTicketHeader::addTo(content);

    auto date = ClaimedTicketHeader::centredLabel(Utils::stringTimeFromDate("yyyy-MM-dd HH:mm", messagedata_->time),
                                                  "#aaaaaa", W / 26.666666666666668);
    content->addSubview(date);
    date->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(confirm, ui::LayoutAttribute::Bottom).offset(9);
        make.left().right().equalTo(content);
        make.height().equalTo(W / 16);
    });

    // Multi-line text in a fixed height scaled from the screen width.
    ticketLabel_ = ClaimedTicketHeader::centredLabel(ticketText(*messagedata_, lotermodel_.get(), code), "#1b1b1b",
                                                     W / 22.06896551724138);
    ticketLabel_->setNumberOfLines(0);
    ticketLabel_->setLineSpacing(kLineSpacing);
    content->addSubview(ticketLabel_);
    ticketLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(date, ui::LayoutAttribute::Bottom).offset(20);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
        make.height().equalTo(W / 3.5555555555555554);
    });

    if (!isWinning(lotermodel_.get()))
        return;
    auto self = std::static_pointer_cast<CaiPiaoDetailViewController>(shared_from_this());
    cashOutButton_ = ui::Button::create(ui::ButtonType::Custom);
    cashOutButton_->setTitle(kCashOut, ui::StateNormal);
    cashOutButton_->setTitleColor(ui::Color::white(), ui::StateNormal);
    cashOutButton_->setBackgroundColor(ui::Color::fromHex("#2f90e6"));
    cashOutButton_->setCornerRadius(5);
    cashOutButton_->titleLabel()->setFont(ui::Font::named("Helvetica", W / 21.333333333333332));
    cashOutButton_->addTarget(
        self, rt::weakCallback(self, [](auto page, ui::Control& sender) { page->submitOnClick(sender); }),
        ui::TouchUpInside);
    content->addSubview(cashOutButton_);
    cashOutButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(ticketLabel_, ui::LayoutAttribute::Bottom).offset(27);
        make.left().equalTo(content).offset(16);
        make.right().equalTo(content).offset(-16);
        make.height().equalTo(W / 8);
    });
}

void CaiPiaoDetailViewController::submitOnClick(ui::Control&) {
    // Checked again at the tap, so the pop-up is only made with a cash-out address in hand.
    if (!lotermodel_ || !lotermodel_->cache_url)
        return;
    auto code = CaiPiaoCodeView::initWithCodeUrl(*lotermodel_->cache_url);
    auto popup = ui::Popup::create(code, ui::PopupShowType::ShrinkIn, ui::PopupDismissType::ShrinkOut,
                                   ui::PopupMaskType::Dimmed, false, false);
    popup->dimmedMaskAlpha = kPopupMaskAlpha;
    popup->show();
}

void CaiPiaoDetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Reloads once, and only when the previous load was cut off by going off screen.
    if (reloadOnAppear_) {
        reloadOnAppear_ = false;
        searchLottery();
    }
}

void CaiPiaoDetailViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // A request that has already finished leaves the page and the flag alone.
    if (request_ && !request_->isFinished()) {
        // Covered or left while loading: no spinner stays behind, and the page asks again when it is back.
        request_->cancel();
        hideProgressHud();
        reloadOnAppear_ = true;
    }
}
