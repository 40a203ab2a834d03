/*
 * Lists the user's messages from "list_lottery" in a plain table. A claimed ticket (order_id 1 or
 * more) shows a fixed confirmation title and opens its ticket detail page; any other message shows
 * its own title and opens its link in a web page. tableView() makes the table lazily, with this
 * screen as its data source and delegate. The status view goes to state 1 on a failed request and
 * to state 2 on an empty list; a retry sets it to 0 and loads again. A load cut short by the
 * screen leaving is cancelled and run again on the next viewWillAppear.
 */
#include "campaign/MyMessageViewController.h"

#include "campaign/CaiPiaoDetailViewController.h"
#include "core/model/BannerModel.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/WebViewController.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kTitle = "我的消息";
constexpr const char* kTicketText = "您已经成功领取彩票";

} // namespace

MyMessageViewController::MyMessageViewController() = default;

// The list request is cancelled along with the screen.
MyMessageViewController::~MyMessageViewController() {
    if (request_)
        request_->cancel();
}

// The table is made on the first call, with view()'s bounds. The data source and delegate are
// handed over as weak pointers to the screen.
const std::shared_ptr<ui::TableView>& MyMessageViewController::tableView() {
    if (!tableView_) {
        auto self = std::static_pointer_cast<MyMessageViewController>(shared_from_this());
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        tableView_->setShowsVerticalScrollIndicator(false);
        tableView_->setBackgroundColor(ui::Color::clear());
        // No separators below the last row.
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        // An 8-point inset on the left and right, the same as the cells use.
        tableView_->setSeparatorInset({0, 8, 0, 8});
    }
    return tableView_;
}

void MyMessageViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();
    auto table = tableView();
    root->addSubview(table);
    table->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(root); });

    // The status view is laid over the root and stays hidden until a load fails or comes back
    // empty.
    dataStatusView_ = PelDataStatusView::createOver(root);
    dataStatusView_->setHidden(true);
    messages_.clear();

    // Loading starts right after layout; the retry block set next only runs when the user retries.
    getMessagesData();

    // The retry resets the status to 0 and loads the list again, reaching the screen through
    // rt::weakCallback.
    dataStatusView_->setRetryBlcok(
        rt::weakCallback(std::static_pointer_cast<MyMessageViewController>(shared_from_this()), [](auto screen) {
            screen->dataStatusView_->setState(0);
            screen->getMessagesData();
        }));
}

void MyMessageViewController::getMessagesData() {
    showProgressHud();
    auto self = std::static_pointer_cast<MyMessageViewController>(shared_from_this());
    // Each load replaces request_, which viewDidDisappear and the destructor check.
    request_ = OrvRequestService::requestWithCommand(
        "list_lottery", nullptr,
        rt::weakCallback(self, [](auto screen, const rt::Json& reply) { screen->showMessages(reply); }),
        rt::weakCallback(self, [](auto screen, const OrvRequestError& error) {
            if (error.cancelled())
                return; // the screen went off screen and has seen to its notice
            screen->hideProgressHud();
            screen->dataStatusView_->setState(1);
        }));
}

// Only an object with an array under "data" is read; any other reply counts as an empty list and
// sets state 2.
void MyMessageViewController::showMessages(const rt::Json& reply) {
    hideProgressHud();
    const rt::Json* data = nullptr;
    if (reply.is_object())
        if (auto it = reply.find("data"); it != reply.end() && it->is_array())
            data = &*it;
    // Elements that are not objects are skipped.
    auto found = data ? ModelMapper::makeSharedList<MessageModel>(*data) : std::vector<std::shared_ptr<MessageModel>>{};
    if (found.empty()) {
        dataStatusView_->setState(2);
        return;
    }
    // New rows are appended to messages_, which is cleared only in viewDidLoad.
    messages_.insert(messages_.end(), found.begin(), found.end());
    tableView()->reloadData();
}

int MyMessageViewController::numberOfRowsInSection(ui::TableView&, int) {
    return int(messages_.size());
}

// Every row has the same height, scaled by the screen width.
double MyMessageViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return ui::Screen::bounds().width() / 5.614035087719298;
}

std::shared_ptr<ui::TableViewCell> MyMessageViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& indexPath) {
    // A reused cell keeps its styling; only a newly made cell is styled, so styling happens once
    // per cell.
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    const double W = ui::Screen::bounds().width();
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::white());
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel()->setFont(ui::Font::named("Helvetica", W / 22.06896551724138));
        cell->textLabel()->setTextColor(ui::Color::fromHex("#333333"));
        cell->detailTextLabel()->setFont(ui::Font::named("Helvetica", W / 29.09090909090909));
        cell->detailTextLabel()->setTextColor(ui::Color::fromHex("#aaaaaa"));
        cell->setSeparatorInset({0, 8, 0, 8});
        cell->setLayoutMargins({0, 8, 0, 8});
    }
    // objectAtIndexSafe gives nothing for a row outside messages_, and then the cell's texts are
    // not set.
    if (auto found = objectAtIndexSafe(messages_, indexPath.row)) {
        const MessageModel& message = **found;
        // An order_id of 5 shows kTicketText; an order_id of 0 shows the message's own title.
        cell->textLabel()->setText(message.order_id >= 1 ? kTicketText : message.title);
        // The message time is formatted as "yyyy-MM-dd HH:mm".
        cell->detailTextLabel()->setText(Utils::stringTimeFromDate("yyyy-MM-dd HH:mm", message.time));
    }
    return cell;
}

void MyMessageViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto found = objectAtIndexSafe(messages_, indexPath.row);
    auto nav = navigationController();
    // A tap does nothing for a missing row or when there is no navigation controller.
    if (!found || !nav)
        return;
    const auto& message = *found;
    if (message->order_id >= 1) {
        nav->pushViewController(CaiPiaoDetailViewController::initWithMessageData(message), true);
        return;
    }
    // A plain message without link_url does nothing on tap.
    if (!message->link_url)
        return;
    // WebViewController is opened from a BannerModel, so the message's link and title are carried
    // in one.
    auto banner = std::make_shared<BannerModel>();
    banner->slide_link = *message->link_url;
    banner->slide_title = message->title;
    nav->pushViewController(WebViewController::initWithBannerModel(banner), true);
}

void MyMessageViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // viewDidDisappear sets the flag when a load was cut short; it is cleared before loading, so
    // the reload runs once.
    if (reloadOnAppear_) {
        reloadOnAppear_ = false;
        getMessagesData();
    }
}

void MyMessageViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // Only an unfinished request is cancelled and leads to a reload; a finished one leaves the
    // list as it is.
    if (request_ && !request_->isFinished()) {
        // Covered or left while loading: no spinner stays behind, and the list loads again when it is back.
        request_->cancel();
        hideProgressHud();
        reloadOnAppear_ = true;
    }
}
