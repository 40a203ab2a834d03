#pragma once

#include "core/ui/BaseViewController.h"
#include "mine/FeedbackModel.h"
#include "platform/rt/Json.h"
#include "platform/ui/GrowingTextViewDelegate.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

namespace net {
class HttpTask;
}
namespace ui {
class GrowingTextView;
class LayoutConstraint;
} // namespace ui

// "发送反馈": the user's feedback and the operators' replies as a chat, the user's own messages on the right.
// The conversation is read once when the page loads; a message typed in the growing input bar goes out on the
// return key and is added at the end when the server accepts it.
class FeedbackViewController : public BaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::GrowingTextViewDelegate {
public:
    static constexpr const char* kTitle = "发送反馈";
    static constexpr const char* kPlaceholder = "我来说两句";
    static constexpr const char* kNetworkFailedText = "网络连接失败";
    static constexpr const char* kCellIdentifier = "MessCell";
    static constexpr int kAvatarTag = 1;
    static constexpr int kBubbleTag = 2;
    static constexpr double kBarMinHeight = 45;

    ~FeedbackViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getFeedbackData();
    void sendMess();
    void scrollToBottom();

    // The text as shown (line breaks become blanks) measured in the bubble's font and width.
    static ui::Size textSize(const std::string& content);
    static std::string shownText(const std::string& content);

    const std::vector<FeedbackModel>& messArray() const { return messArray_; }
    void setMessArray(std::vector<FeedbackModel> list) { messArray_ = std::move(list); }
    const std::shared_ptr<ui::TableView>& tableView();
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::GrowingTextView>& textView() const { return textView_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }

    // Table.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;

    // Input.
    void growingTextViewWillChangeHeight(ui::GrowingTextView&, double height) override;
    void growingTextViewDidChangeHeight(ui::GrowingTextView&, double height) override;
    bool growingTextViewShouldReturn(ui::GrowingTextView&) override;

    void keyboardWillShow(const rt::Json& userInfo);
    void keyboardWillHide(const rt::Json& userInfo);

private:
    void moveBarForKeyboard(const rt::Json& userInfo, double keyboardHeight);
    void sendFailed();

    std::vector<FeedbackModel> messArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::GrowingTextView> textView_;
    std::shared_ptr<net::HttpTask> request_;
    bool loadingList_ = false;    // request_ is "get_feedback"
    bool reloadOnAppear_ = false; // that load was cancelled by the page going off screen
    std::shared_ptr<ui::LayoutConstraint> barHeight_;
    std::shared_ptr<ui::LayoutConstraint> barBottom_;
};
