#pragma once

#include "core/ui/BaseViewController.h"
#include "platform/rt/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class BaseButton;
namespace net {
class HttpTask;
}
namespace rt {
class Timer;
}
namespace ui {
class Button;
class Control;
class Label;
class TextField;
} // namespace ui

// The claim form of the lottery campaign: a mobile number, an SMS code asked with "get_verycode" (then a
// 60-second countdown on the button) and the claim with "get_lottery", which on success tells didBlock and
// pushes the claimed-ticket page. An accepted claim is never lost: its answer is told even when the form has
// been covered or left meanwhile.
class CheckPhoneViewController : public BaseViewController {
public:
    static constexpr const char* kTitle = "免费领取彩票";
    static constexpr const char* kGetCode = "获取验证码";
    static constexpr int kCountdownTicks = 60;

    static std::shared_ptr<CheckPhoneViewController> initWithShareUrl(std::optional<std::string> shareUrl);
    CheckPhoneViewController();
    ~CheckPhoneViewController() override;

    // Called with true after a successful claim.
    std::function<void(bool)> didBlock;
    std::optional<std::string> share_url;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void sendSMS(ui::Control& sender);
    void submitOnClick(ui::Control& sender);
    // One tick of the countdown.
    void countDownDuration();
    // The countdown timer, made when there is none.
    rt::Timer& timer();

    const std::shared_ptr<ui::TextField>& phoneField() const { return phoneField_; }
    const std::shared_ptr<ui::TextField>& codesField() const { return codesField_; }
    const std::shared_ptr<ui::Button>& codesBtn() const { return codesBtn_; }
    const std::shared_ptr<ui::Button>& submitBtn() const { return submitBtn_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }
    const std::shared_ptr<net::HttpTask>& claimRequest() const { return claim_; }
    int sendCount() const { return sendCount_; }
    bool hasTimer() const { return timer_ != nullptr; }

private:
    void setCodesTitle(const std::string& title);
    void stopCountdown();
    // Sends one of the form's two commands in place of any still under way; `answered` gets the reply.
    void ask(const std::string& cmd, rt::Json params, void (CheckPhoneViewController::*answered)(const rt::Json&));
    // Takes the progress notice down; a reply that is not a success says why and is false.
    bool answeredOk(const rt::Json& reply);
    void codeAnswered(const rt::Json& reply);
    void claimAnswered(const rt::Json& reply);
    void showTicket();

    std::shared_ptr<ui::TextField> phoneField_;
    std::shared_ptr<ui::TextField> codesField_;
    std::shared_ptr<ui::Button> codesBtn_;
    std::shared_ptr<ui::Button> submitBtn_;
    std::shared_ptr<ui::Label> hintLabel_;
    int sendCount_ = 0;
    std::unique_ptr<rt::Timer> timer_;
    std::shared_ptr<net::HttpTask> request_; // "get_verycode", cancelled when the form goes off screen
    std::shared_ptr<net::HttpTask> claim_;   // "get_lottery", left to finish
    bool ticketPending_ = false;             // a claim was accepted while the form was covered
};
