/*
 * Shows the feedback conversation as a table of chat bubbles above a bottom input bar. The bar's
 * height follows the growing text view and its bottom follows the keyboard. viewDidLoad builds the
 * bar, the input and the table, then getFeedbackData fetches the list; the reply is mapped to
 * models on a background queue and swapped into messArray_ on the main thread. sendMess posts the
 * typed text and, on code 0, appends it locally as the user's own message instead of reloading.
 * request_ holds the latest request, and loadingList_ marks it as the list load so that
 * viewDidDisappear can cancel it and have the next viewWillAppear fetch again.
 */
#include "mine/FeedbackViewController.h"

#include "core/net/OrvRequestService.h"
#include "core/ui/BaseButton.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/GrowingTextView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {
// Cell layout in points: a 43-point square avatar, 8 below the cell's top and 12 in from its side,
// with the bubble 7 beyond the avatar.
constexpr double kAvatarSide = 43;
constexpr double kAvatarTop = 8;
constexpr double kAvatarEdge = 12;
constexpr double kBubbleGap = 7;
// Both limits are handed to the growing input as its upper bounds on lines and on height.
constexpr double kInputMaxHeight = 150;
constexpr int kInputMaxLines = 6;

// Scale against a 320-point width. A 375-point screen gives 1.171875, so the bubbles' 12-point
// font becomes about 14.06.
double unit() {
    return ui::Screen::bounds().width() / 320;
}

// Own messages sit at the right on "right_mess_bk", replies at the left on "left_mess_bk"; the caps keep the
// bubble's tail and corners at their size.
void styleBubble(ui::Button& bubble, bool own) {
    if (own) {
        if (auto image = ui::Image::named("right_mess_bk"))
            bubble.setBackgroundImage(image->resizableImage({20, 8, 8, 22}));
        // The wider 15-point inset is on the tail side (right for own messages, left for replies).
        // Together with the other 10 it makes the 25 that cellForRowAtIndexPath adds to the text
        // width.
        bubble.setContentEdgeInsets({10, 10, 10, 15});
    } else {
        if (auto image = ui::Image::named("left_mess_bk"))
            bubble.setBackgroundImage(image->resizableImage({20, 22, 8, 8}));
        bubble.setContentEdgeInsets({10, 15, 10, 10});
    }
}
} // namespace

FeedbackViewController::~FeedbackViewController() {
    // Observers are keyed on this pointer, so the keyboard observers added in viewWillAppear go
    // too. Any request still running is cancelled.
    rt::NotificationCenter::instance().removeObserver(this);
    if (request_)
        request_->cancel();
}

const std::shared_ptr<ui::TableView>& FeedbackViewController::tableView() {
    // Created on first use, so the data callbacks and viewDidLoad get the same table. setTableView
    // can put another table in place first. The 400-point height is only a start until the
    // constraints take over.
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, ui::Screen::bounds().width(), 400),
                                                     ui::TableViewStyle::Plain);
        auto self = std::static_pointer_cast<FeedbackViewController>(sharedController());
        // The table gets the page only as weak data source and delegate.
        tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
        tableView_->setBackgroundColor(ui::Color::clear());
        tableView_->setContentInset({8, 0, 8, 0});
        tableView_->setTableFooterView(std::make_shared<ui::View>());
    }
    return tableView_;
}

void FeedbackViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();
    const double W = ui::Screen::bounds().width();

    // Starts at the bottom at the minimum height. The two constraints are kept: barBottom_ moves
    // with the keyboard and barHeight_ grows with the input.
    containerView_ = std::make_shared<ui::View>(ui::Rect(0, root->height() - kBarMinHeight, W, kBarMinHeight));
    containerView_->setBackgroundColor(ui::Color::white());
    root->addSubview(containerView_);
    containerView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(root);
        barBottom_ = make.bottom().equalTo(root).constraint();
        barHeight_ = make.height().equalTo(kBarMinHeight).constraint();
    });

    // Made at its final width so its first measurement is right.
    textView_ = std::make_shared<ui::GrowingTextView>(ui::Rect(11, 5.5, W - 22, kBarMinHeight - 11));
    textView_->setBorderWidth(1);
    textView_->setBorderColor(ui::Color::rgb255(225, 225, 225));
    textView_->setBackgroundColor(ui::Color::white());
    textView_->setFont(ui::Font::named("Helvetica", 15));
    textView_->placeholder = kPlaceholder;
    textView_->setContentInset({0, 5, 0, 5});
    textView_->setMinNumberOfLines(1);
    textView_->setMaxNumberOfLines(kInputMaxLines);
    textView_->setMaxHeight(kInputMaxHeight);
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    textView_->setScrollable(false);
    textView_->internalTextView()->scrollIndicatorInsets = {5, 0, 5, 0};
    textView_->setDelegate(std::static_pointer_cast<FeedbackViewController>(sharedController()));
    containerView_->addSubview(textView_);
    auto bar = containerView_;
    textView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(bar).offset(5.5);
        make.bottom().equalTo(bar).offset(-5.5);
        make.left().equalTo(bar).offset(11);
        make.right().equalTo(bar).offset(-11);
    });

    auto table = tableView();
    // Inserted at index 0 so it lies behind the input bar; its bottom is tied to the bar's top, so
    // it shrinks as the bar rises or grows.
    root->insertSubview(table, 0);
    table->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(root);
        make.bottom().equalTo(bar, ui::LayoutAttribute::Top);
    });

    // Starts empty; getFeedbackData only replaces the list when the server sends a non-empty
    // array.
    messArray_.clear();
    getFeedbackData();
}

void FeedbackViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (reloadOnAppear_) {
        reloadOnAppear_ = false;
        getFeedbackData();
    }
    auto& centre = rt::NotificationCenter::instance();
    // Removing first keeps repeated appearances from registering the keyboard handlers twice.
    centre.removeObserver(this);
    centre.addObserver(
        this, ui::Keyboard::kWillShowNotification,
        rt::weakCallback(this, [](auto self, const rt::Notification& note) { self->keyboardWillShow(note.userInfo); }));
    centre.addObserver(
        this, ui::Keyboard::kWillHideNotification,
        rt::weakCallback(this, [](auto self, const rt::Notification& note) { self->keyboardWillHide(note.userInfo); }));
}

void FeedbackViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    rt::NotificationCenter::instance().removeObserver(this);
}

void FeedbackViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // Only an unfinished request is cancelled. The hud is hidden here because the cancelled list
    // load's error callback returns without hiding it.
    if (request_ && !request_->isFinished()) {
        request_->cancel();
        hideProgressHud();
        // The messages were not shown yet: they are asked for again when the page is back.
        reloadOnAppear_ = loadingList_;
    }
}

void FeedbackViewController::getFeedbackData() {
    showProgressHud();
    auto self = std::static_pointer_cast<FeedbackViewController>(sharedController());
    // Marks request_ as the list load for viewDidDisappear.
    loadingList_ = true;
    request_ = OrvRequestService::requestWithCommand(
        "get_feedback", nullptr,
        rt::weakCallback(self,
                         [](std::shared_ptr<FeedbackViewController> page, const rt::Json& reply) {
                             page->loadingList_ = false;
                             page->hideProgressHud();
                             const rt::Json* data =
                                 reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
                             // A reply that is not an object with a non-empty "data" array leaves
                             // the shown list as it is.
                             if (!data || !data->is_array() || data->empty())
                                 return;
                             // Messages are made off the main thread into a new list that replaces the shown
                             // one in a single step.
                             std::weak_ptr<FeedbackViewController> weak = page;
                             // The array is copied into the task because the reply is only
                             // borrowed for this callback.
                             rt::postToGlobal([weak, list = *data] {
                                 auto models = ModelMapper::makeList<FeedbackModel>(list);
                                 rt::postToMain([weak, models = std::move(models)]() mutable {
                                     // The page may have gone while the models were being made;
                                     // the new list is then dropped.
                                     auto shown = weak.lock();
                                     if (!shown)
                                         return;
                                     shown->messArray_ = std::move(models);
                                     shown->tableView()->reloadData();
                                 });
                             });
                         }),
        rt::weakCallback(self, [](std::shared_ptr<FeedbackViewController> page, const OrvRequestError& error) {
            // Returning before loadingList_ is cleared keeps it true for viewDidDisappear, which
            // reads it after calling cancel() to set reloadOnAppear_.
            if (error.cancelled())
                return; // the page went off screen and has taken its notice down
            page->loadingList_ = false;
            page->hideProgressHud();
        }));
}

void FeedbackViewController::sendMess() {
    std::string text = textView_->text();
    // Only a completely empty input is ignored; blanks alone are still sent.
    if (text.empty())
        return;
    // Hides the keyboard, which lowers the bar through keyboardWillHide.
    textView_->resignFirstResponder();
    showProgressHud();
    auto self = std::static_pointer_cast<FeedbackViewController>(sharedController());
    // request_ now holds the post, so cancelling it on disappear must not schedule a list reload.
    loadingList_ = false;
    request_ = OrvRequestService::requestWithCommand(
        "post_feedback", rt::Json{{"content", text}},
        rt::weakCallback(self,
                         [text](std::shared_ptr<FeedbackViewController> page, const rt::Json& reply) {
                             page->hideProgressHud();
                             // Only a readable "code" is an answer; anything else went wrong on the way and
                             // must not look like an accepted message.
                             auto code = ModelMapper::replyCode(reply);
                             if (!code) {
                                 page->sendFailed();
                                 return;
                             }
                             if (*code != 0) {
                                 const rt::Json& msg = reply.contains("msg") ? reply["msg"] : rt::Json();
                                 // A non-zero code shows the server's "msg" when it is a string
                                 // and an empty notice otherwise; the input keeps its text.
                                 page->showTextHudString(msg.is_string() ? msg.get<std::string>() : std::string());
                                 return;
                             }
                             // Appended locally as an own message (type 1) with time left at 0,
                             // rather than fetching the list again.
                             FeedbackModel sent;
                             sent.content = text;
                             sent.type = 1;
                             page->messArray_.push_back(std::move(sent));
                             page->textView_->setText("");
                             page->tableView()->reloadData();
                             page->scrollToBottom();
                         }),
        rt::weakCallback(self, [](std::shared_ptr<FeedbackViewController> page, const OrvRequestError& error) {
            page->hideProgressHud();
            if (!error.cancelled())
                page->sendFailed();
        }));
}

void FeedbackViewController::sendFailed() {
    showTextHudString(kNetworkFailedText);
}

void FeedbackViewController::scrollToBottom() {
    auto table = tableView();
    // Lays the table out first so contentSize includes a row that was just added.
    table->layoutIfNeeded();
    // With content 900 high in a 600-high table the offset becomes 300. Content no taller than the
    // table is not scrolled.
    double d = table->contentSize().height - table->frame().height();
    if (d > 0)
        table->setContentOffset({0, d}, true);
}

std::string FeedbackViewController::shownText(const std::string& content) {
    std::string out = content;
    // Only '\n' is replaced, so every message measures and draws as one paragraph.
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

ui::Size FeedbackViewController::textSize(const std::string& content) {
    const double W = ui::Screen::bounds().width();
    // The width is the screen less 150, so 170 on a 320-point screen. The font matches the bubble
    // title's font so the measured and drawn sizes agree.
    return ui::TextLayout::measure(shownText(content), ui::Font::named("Helvetica", 12 * unit()), W - 150, 0);
}

int FeedbackViewController::numberOfRowsInSection(ui::TableView&, int) {
    return int(messArray_.size());
}

double FeedbackViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row < 0 || size_t(path.row) >= messArray_.size())
        return 0;
    // Text height plus 32, but at least 59, which is the 8-point top, the 43-point avatar and 8
    // below. A one-line message of about 14 therefore gets 59, and a 60-high text gets 92.
    return std::max(textSize(messArray_[size_t(path.row)].content).height + 32, 59.0);
}

std::shared_ptr<ui::TableViewCell> FeedbackViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    // A new cell gets its avatar and bubble once, tagged so that reused cells can find them;
    // everything that depends on the row is set below on every call.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::clear());
        auto avatar = std::make_shared<ui::ImageView>(ui::Rect(kAvatarEdge, kAvatarTop, kAvatarSide, kAvatarSide));
        avatar->setTag(kAvatarTag);
        cell->contentView()->addSubview(avatar);
        auto bubble = BaseButton::buttonWithType(ui::ButtonType::Custom);
        bubble->setTag(kBubbleTag);
        bubble->titleLabel()->setFont(ui::Font::named("Helvetica", 12 * unit()));
        bubble->titleLabel()->setNumberOfLines(0);
        bubble->setTitleColor(ui::Color::rgb255(5, 5, 5));
        styleBubble(*bubble, false);
        cell->contentView()->addSubview(bubble);
    }
    auto avatar = std::dynamic_pointer_cast<ui::ImageView>(cell->contentView()->viewWithTag(kAvatarTag));
    auto bubble = std::dynamic_pointer_cast<ui::Button>(cell->contentView()->viewWithTag(kBubbleTag));
    // If the views cannot be found or the row is out of range, the cell is returned as it came.
    if (!avatar || !bubble || path.row < 0 || size_t(path.row) >= messArray_.size())
        return cell;

    const FeedbackModel& message = messArray_[size_t(path.row)];
    const bool own = message.type == 1;
    // The table's own width places own messages against the right edge, while the text width still
    // comes from the screen width, as in textSize.
    const double W = table.bounds().width();
    ui::Size size = textSize(message.content);
    // The button sizes its title as one line unless told where to wrap: the same width the text was measured in.
    bubble->titleLabel()->setPreferredMaxLayoutWidth(ui::Screen::bounds().width() - 150);
    bubble->setTitle(shownText(message.content));
    avatar->setImage(ui::Image::named(own ? "user_header" : "ombra_header"));
    styleBubble(*bubble, own);

    // A 100 x 30 text gives a 125 x 46 bubble; a shorter text is raised to the avatar's 43. In a
    // 320-wide table an own bubble then starts at 320 - 12 - 43 - 7 - 125 = 133, and a reply's
    // starts at 12 + 43 + 7 = 62.
    double bubbleWidth = size.width + 25;
    double bubbleHeight = std::max(size.height + 16, kAvatarSide);
    if (own) {
        double avatarX = W - kAvatarEdge - kAvatarSide;
        avatar->setFrame({avatarX, kAvatarTop, kAvatarSide, kAvatarSide});
        bubble->setFrame({avatarX - kBubbleGap - bubbleWidth, kAvatarTop, bubbleWidth, bubbleHeight});
    } else {
        avatar->setFrame({kAvatarEdge, kAvatarTop, kAvatarSide, kAvatarSide});
        bubble->setFrame({kAvatarEdge + kAvatarSide + kBubbleGap, kAvatarTop, bubbleWidth, bubbleHeight});
    }
    return cell;
}

void FeedbackViewController::scrollViewDidScroll(ui::ScrollView&) {
    // Any scroll of the table ends editing in the key window, which dismisses the keyboard.
    if (auto window = ui::Window::keyWindow())
        window->endEditing(true);
}

void FeedbackViewController::growingTextViewWillChangeHeight(ui::GrowingTextView&, double height) {
    // Input height plus the 11 points of margin, floored and at least 45. An input of 58.3 gives a
    // 69-point bar, while one of 20 stays at 45.
    double barHeight = std::max(std::floor(height + 11), kBarMinHeight);
    if (barHeight_)
        barHeight_->setConstant(barHeight);
    // Laying out at once moves the table's bottom together with the bar.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void FeedbackViewController::growingTextViewDidChangeHeight(ui::GrowingTextView&, double) {
    // The input set its own height; the bar's layout puts it back 5.5 inside the bar's edges.
    containerView_->setNeedsLayout();
    containerView_->layoutIfNeeded();
}

bool FeedbackViewController::growingTextViewShouldReturn(ui::GrowingTextView&) {
    // Return is the Send key, so pressing it posts the message.
    sendMess();
    return true;
}

void FeedbackViewController::keyboardWillShow(const rt::Json& userInfo) {
    // Only the end frame's height matters: the bar's bottom is raised by exactly that much.
    ui::Rect end = ui::Keyboard::frameFrom(userInfo, "frameEnd");
    moveBarForKeyboard(userInfo, end.height());
}

void FeedbackViewController::keyboardWillHide(const rt::Json& userInfo) {
    moveBarForKeyboard(userInfo, 0);
}

void FeedbackViewController::moveBarForKeyboard(const rt::Json& userInfo, double keyboardHeight) {
    auto root = view();
    // The view and the constraint are copied into the animation block, so it does not need the
    // page itself.
    auto bottom = barBottom_;
    // The bar moves with the keyboard: its duration and its curve.
    ui::View::animate(
        ui::Keyboard::animationDuration(userInfo),
        [root, bottom, keyboardHeight] {
            if (bottom)
                bottom->setConstant(-keyboardHeight);
            root->setNeedsLayout();
            root->layoutIfNeeded();
        },
        {}, 0, ui::Keyboard::animationTiming(userInfo));
}
