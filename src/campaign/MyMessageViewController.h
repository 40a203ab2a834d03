/*
 * Declares the campaign messages screen, which acts as the data source and the delegate of its own
 * table view. getMessagesData starts the load, held in request_, and the private showMessages
 * takes the JSON reply that fills messages_, the rows the table shows. The lifecycle overrides and
 * reloadOnAppear_ together track a load that was cut short when the screen left.
 */
#pragma once

#include "campaign/MessageModel.h"
#include "core/ui/BaseViewController.h"
#include "platform/rt/Json.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <vector>

class PelDataStatusView;
namespace net {
class HttpTask;
}

// "我的消息": the user's campaign messages from "list_lottery". A claimed ticket opens its detail, any other
// message its web link.
class MyMessageViewController : public BaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "MessCell";

    // Built with make_shared, so the returned controller lives in a shared_ptr from the start.
    static std::shared_ptr<MyMessageViewController> create() { return std::make_shared<MyMessageViewController>(); }
    MyMessageViewController();
    ~MyMessageViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getMessagesData();

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::shared_ptr<MessageModel>>& messages() const { return messages_; }
    // Made on first use.
    const std::shared_ptr<ui::TableView>& tableView();
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }

private:
    // Takes the parsed reply of the message request.
    void showMessages(const rt::Json& reply);

    std::vector<std::shared_ptr<MessageModel>> messages_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<net::HttpTask> request_;
    // Set only when the screen's leaving stopped a load that was under way.
    bool reloadOnAppear_ = false; // the load was cancelled by the screen going off screen
};
