/*
 * Runs the claim form: a phone field, an SMS code field with a button that asks the server for a
 * code, and a claim button. The code request goes through ask, which keeps at most one in request_
 * at a time. The claim lives in claim_ and is not cancelled when the form leaves the screen. A
 * successful code reply starts a one-second repeating timer that counts sendCount_ up to
 * kCountdownTicks and shows the remaining seconds on the disabled button. A successful claim tells
 * didBlock and pushes the claimed-ticket page, either at once if the form is on top or else on its
 * next viewDidAppear.
 */
#include "campaign/CheckPhoneViewController.h"

#include "campaign/CaiPiaoViewController.h"
#include "core/model/ModelMapper.h"
#include "core/net/OrvRequestService.h"
#include "core/util/Utils.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <fmt/core.h>

namespace {

constexpr const char* kWrongNumber = "手机号输入错误";
constexpr const char* kCodeSent = "已发送,请注意查收短信";
constexpr const char* kNoCode = "请输入验证码";
constexpr const char* kNetworkFailed = "网络连接失败";
constexpr const char* kClaim = "立即领取";
constexpr const char* kHint = "请输入手机号和验证码领取彩票";

// Both input fields are built alike: number keypad, white rounded box with a light border, and a
// 10-point left view that always shows, so the text keeps clear of the border.
std::shared_ptr<ui::TextField> inputField(const char* placeholder, double fontSize) {
    auto field = std::make_shared<ui::TextField>();
    field->keyboardType = ui::KeyboardType::NumberPad;
    field->setBackgroundColor(ui::Color::white());
    field->setCornerRadius(5);
    field->setBorderWidth(1);
    field->setBorderColor(ui::Color::fromHex("#e3e3e3"));
    field->setPlaceholder(placeholder);
    field->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10}));
    field->leftViewMode = ui::TextFieldViewMode::Always;
    field->setFont(ui::Font::named("Helvetica", fontSize));
    return field;
}

// Returns the reply's "msg" only when it is present and a string; otherwise it returns an empty
// string, which then shows as the notice.
std::string replyMessage(const rt::Json& reply) {
    auto it = reply.find("msg");
    return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Ends editing on the key window, if there is one, so the keyboard is down before a progress
// notice goes up.
void endEditing() {
    if (auto window = ui::Window::keyWindow())
        window->endEditing(true);
}

} // namespace

std::shared_ptr<CheckPhoneViewController>
CheckPhoneViewController::initWithShareUrl(std::optional<std::string> shareUrl) {
    auto form = std::make_shared<CheckPhoneViewController>();
    form->share_url = std::move(shareUrl);
    return form;
}

CheckPhoneViewController::CheckPhoneViewController() = default;

// Only the code request is cancelled here; claim_ is left to finish.
CheckPhoneViewController::~CheckPhoneViewController() {
    if (request_)
        request_->cancel();
}

void CheckPhoneViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    const double W = ui::Screen::bounds().width();
    // The font size scales with the screen width, and the fields and buttons are all W / 8 high.
    const double fontSize = W / 21.333333333333332;
    auto root = view();
    auto self = std::static_pointer_cast<CheckPhoneViewController>(shared_from_this());

    phoneField_ = inputField("请输入手机号", fontSize);
    root->addSubview(phoneField_);
    phoneField_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(root).offset(15);
        make.left().equalTo(root).offset(16);
        make.right().equalTo(root).offset(-16);
        make.height().equalTo(W / 8);
    });

    // The code button is made before the code field because the field's right edge is constrained
    // to the button's left edge, with an 8-point gap.
    codesBtn_ = ui::Button::create(ui::ButtonType::Custom);
    codesBtn_->setTitle(kGetCode, ui::StateNormal);
    codesBtn_->setTitleColor(ui::Color::fromHex("#3090e6"), ui::StateNormal);
    codesBtn_->setBackgroundColor(ui::Color::fromHex("#c5e4ff"));
    codesBtn_->setBorderWidth(1);
    codesBtn_->setBorderColor(ui::Color::fromHex("#b0d9ff"));
    codesBtn_->setCornerRadius(5);
    codesBtn_->titleLabel()->setFont(ui::Font::named("Helvetica", fontSize));
    codesBtn_->addTarget(self, rt::weakCallback(self, [](auto form, ui::Control& sender) { form->sendSMS(sender); }),
                         ui::TouchUpInside);
    root->addSubview(codesBtn_);
    codesBtn_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(phoneField_, ui::LayoutAttribute::Bottom).offset(10);
        make.right().equalTo(root).offset(-16);
        make.width().equalTo(W / 3.1067961165048543);
        make.height().equalTo(W / 8);
    });

    codesField_ = inputField("请输入验证码", fontSize);
    root->addSubview(codesField_);
    codesField_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(phoneField_, ui::LayoutAttribute::Bottom).offset(10);
        make.left().equalTo(root).offset(16);
        make.right().equalTo(codesBtn_, ui::LayoutAttribute::Left).offset(-8);
        make.height().equalTo(W / 8);
    });

    submitBtn_ = ui::Button::create(ui::ButtonType::Custom);
    submitBtn_->setTitle(kClaim, ui::StateNormal);
    submitBtn_->setTitleColor(ui::Color::white(), ui::StateNormal);
    submitBtn_->setBackgroundColor(ui::Color::fromHex("#2f90e6"));
    submitBtn_->setCornerRadius(5);
    submitBtn_->titleLabel()->setFont(ui::Font::named("Helvetica", fontSize));
    submitBtn_->addTarget(self,
                          rt::weakCallback(self, [](auto form, ui::Control& sender) { form->submitOnClick(sender); }),
                          ui::TouchUpInside);
    root->addSubview(submitBtn_);
    submitBtn_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(codesField_, ui::LayoutAttribute::Bottom).offset(12);
        make.left().equalTo(root).offset(16);
        make.right().equalTo(root).offset(-16);
        make.height().equalTo(W / 8);
    });

    hintLabel_ = std::make_shared<ui::Label>();
    hintLabel_->setText(kHint);
    hintLabel_->setTextColor(ui::Color::fromHex("#aaaaaa"));
    hintLabel_->setFont(ui::Font::named("Helvetica", W / 22.06896551724138));
    root->addSubview(hintLabel_);
    hintLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(submitBtn_, ui::LayoutAttribute::Bottom).offset(15);
        make.left().equalTo(root).offset(16);
        make.right().equalTo(root).offset(-16);
        make.height().equalTo(20);
    });
}

// The number is checked locally first; an invalid number shows a notice and sends nothing.
void CheckPhoneViewController::sendSMS(ui::Control&) {
    std::string phone = phoneField_->text();
    if (!Utils::isValidateMobile(phone)) {
        showTextHudString(kWrongNumber);
        return;
    }
    // codeAnswered is passed as the member to be called with the reply.
    ask("get_verycode", rt::Json{{"phone_number", phone}}, &CheckPhoneViewController::codeAnswered);
}

void CheckPhoneViewController::ask(const std::string& cmd, rt::Json params,
                                   void (CheckPhoneViewController::*answered)(const rt::Json&)) {
    endEditing();
    showProgressHud();
    auto self = std::static_pointer_cast<CheckPhoneViewController>(shared_from_this());
    // A request still under way is cancelled, so only the latest reply reaches the form; the
    // cancelled request's error callback sees cancelled() and stays silent.
    if (request_)
        request_->cancel();
    // The success callback calls the stored member pointer on the form, for example codeAnswered
    // for "get_verycode".
    request_ = OrvRequestService::requestWithCommand(
        cmd, std::move(params),
        rt::weakCallback(self, [answered](auto form, const rt::Json& reply) { ((*form).*answered)(reply); }),
        rt::weakCallback(self, [](auto form, const OrvRequestError& error) {
            if (error.cancelled())
                return; // the form went off screen and has taken its notice down
            form->showTextHudString(kNetworkFailed);
        }));
}

// The progress notice comes down for every reply. replyCode gives an optional code: an empty one
// shows the network-failure notice, 3 shows the server's msg and returns false, and only 0 returns
// true.
bool CheckPhoneViewController::answeredOk(const rt::Json& reply) {
    hideProgressHud();
    // Only a readable code is an answer; anything else went wrong on the way.
    auto code = ModelMapper::replyCode(reply);
    if (!code) {
        showTextHudString(kNetworkFailed);
        return false;
    }
    if (*code != 0) {
        showTextHudString(replyMessage(reply));
        return false;
    }
    return true;
}

void CheckPhoneViewController::codeAnswered(const rt::Json& reply) {
    if (!answeredOk(reply))
        return;
    showTextHudString(kCodeSent);
    // The button is disabled and the count is reset to 0 before the timer fires, so the first tick
    // takes the count to 1 and the title reads 59.
    codesBtn_->setEnabled(false);
    sendCount_ = 0;
    timer().fire();
}

rt::Timer& CheckPhoneViewController::timer() {
    if (!timer_) {
        // The timer repeats every second and each tick runs countDownDuration. It is made only
        // when none exists, and stopCountdown drops it, so every countdown gets a new timer.
        timer_ = rt::Timer::create(1.0, true, rt::weakCallback(this, [](auto form) { form->countDownDuration(); }));
    }
    return *timer_;
}

void CheckPhoneViewController::countDownDuration() {
    // Remaining seconds are kCountdownTicks - sendCount_; after the 15th tick the title reads
    // "45秒后获取".
    sendCount_ += 1;
    std::weak_ptr<CheckPhoneViewController> weak =
        std::static_pointer_cast<CheckPhoneViewController>(shared_from_this());
    // The title follows the tick on the main queue and reads the count as it is by then.
    rt::postToMain([weak] {
        // Only counts strictly between 0 and kCountdownTicks show a number. At 60 the title is
        // left to stopCountdown, and a count reset to 0 shows nothing.
        if (auto form = weak.lock())
            if (form->sendCount_ > 0 && form->sendCount_ < kCountdownTicks)
                form->setCodesTitle(fmt::format("{}秒后获取", kCountdownTicks - form->sendCount_));
    });
    // On the 60th tick the countdown ends.
    if (sendCount_ >= kCountdownTicks)
        stopCountdown();
}

void CheckPhoneViewController::stopCountdown() {
    // The timer is invalidated and dropped so timer() makes a new one for the next code, and the
    // title reset is posted to the main queue.
    codesBtn_->setEnabled(true);
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    rt::postToMain(rt::weakCallback(this, [](auto form) { form->setCodesTitle(kGetCode); }));
}

// Both the title label's text and the normal-state title are set, so the two agree.
void CheckPhoneViewController::setCodesTitle(const std::string& title) {
    codesBtn_->titleLabel()->setText(title);
    codesBtn_->setTitle(title, ui::StateNormal);
}

void CheckPhoneViewController::submitOnClick(ui::Control&) {
    // Only emptiness is checked; the code's content is left to the server.
    if (codesField_->text().empty()) {
        showTextHudString(kNoCode);
        return;
    }
    endEditing();
    showProgressHud();
    std::weak_ptr<CheckPhoneViewController> weak =
        std::static_pointer_cast<CheckPhoneViewController>(shared_from_this());
    // The server may accept the claim after the form has been covered or closed: the banner must still hear of
    // it, so this task is not cancelled with the form and holds its own copy of didBlock.
    auto told = didBlock;
    // Assigned without cancelling any earlier claim task; neither ask nor viewDidDisappear touch
    // claim_.
    claim_ = OrvRequestService::requestWithCommand(
        "get_lottery", rt::Json{{"phone_number", phoneField_->text()}, {"verify_code", codesField_->text()}},
        [weak, told](const rt::Json& reply) {
            // While the form is alive the full reply handling runs. Once it is gone, only a reply
            // code of 0 reaches the copied didBlock, with no notice and no push.
            if (auto form = weak.lock())
                form->claimAnswered(reply);
            else if (ModelMapper::replyCode(reply) == 0 && told)
                told(true);
        },
        rt::weakCallback(this, [](auto form, const OrvRequestError& error) {
            // The progress notice comes down even for a cancelled task; the network-failure notice
            // shows only when the task was not cancelled.
            form->hideProgressHud();
            if (!error.cancelled())
                form->showTextHudString(kNetworkFailed);
        }));
}

void CheckPhoneViewController::claimAnswered(const rt::Json& reply) {
    if (!answeredOk(reply))
        return;
    // didBlock is told before any push, so the caller hears of the claim even when the ticket page
    // has to wait.
    if (didBlock)
        didBlock(true);
    auto nav = navigationController();
    // The push happens only when the form is the top page; when it is covered, ticketPending_
    // defers the push to viewDidAppear.
    if (nav && nav->topViewController().get() == this)
        showTicket();
    else
        ticketPending_ = true; // shown when the form is back on screen
}

void CheckPhoneViewController::showTicket() {
    // The claimed-ticket page gets the form's share_url, so both share the same link.
    if (auto nav = navigationController())
        nav->pushViewController(CaiPiaoViewController::initWithShareUrl(share_url), true);
}

void CheckPhoneViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // The flag is cleared before showTicket, so the push happens once.
    if (ticketPending_) {
        ticketPending_ = false;
        showTicket();
    }
}

void CheckPhoneViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // A form that is covered and uncovered must not come back stuck in the middle of a countdown.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
        sendCount_ = 0;
        codesBtn_->setEnabled(true);
        setCodesTitle(kGetCode);
    }
    // Only an unfinished code request is cancelled; the claim in claim_ goes on.
    if (request_ && !request_->isFinished()) {
        // A cancelled code request leaves no notice over the form to swallow its taps.
        request_->cancel();
        hideProgressHud();
    }
}
