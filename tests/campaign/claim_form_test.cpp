/*
 * Drives the phone claim form through the tab's stack against the loopback application server.
 * Each test types a phone or code, taps the code or submit button, then reads the notice, the
 * button's title and state, the recorded requests and what didBlock reported. The fixture's open
 * pushes a new form with a fixed share URL and stores didBlock's result in claimed. Table tests
 * reuse one form across their cases, so each iteration resets what it reads or waits out a
 * countdown before the next case. The later tests cover the countdown, refused and unreadable
 * answers, the ticket page a claim opens, and a form that is covered, left or destroyed while its
 * request is held.
 */
#include "CampaignTest.h"

#include "campaign/CaiPiaoViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "core/model/BannerModel.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

namespace {

class ClaimFormTest : public CampaignTest {
protected:
    void open() {
        form = CheckPhoneViewController::initWithShareUrl(std::string("http://127.0.0.1:1/campaign"));
        // claimed stays empty until the form reports, so comparing it with optional<bool>(true)
        // fails both when nothing was reported and when false was reported.
        form->didBlock = [this](bool yes) { claimed = yes; };
        nav->pushViewController(form, false);
        // Layout runs before any tap so the touch simulator finds the buttons at their real
        // frames.
        window->layoutIfNeeded();
    }
    // A notice covers the form until it has gone; the user taps after that.
    void askForCode(const std::string& phone) {
        loop.advance(1);
        form->phoneField()->setText(phone);
        ui::TouchSimulator(window).tap(form->codesBtn());
        // settle lets the request reach the server and its answer come back before the caller
        // reads the notice or the timer.
        settle();
    }
    std::string codesTitle() const { return form->codesBtn()->currentTitle(); }

    std::shared_ptr<CheckPhoneViewController> form;
    // Empty means didBlock was never called.
    std::optional<bool> claimed;
};

// Only the first phone is valid. The others vary the length, the first digit, spaces, a plus
// prefix, full-width digits and a letter, and one is empty; each of those must send nothing and
// show the wrong-number notice.
TEST_F(ClaimFormTest, OnlyElevenAsciiDigitsStartingWithOneAskForACode) {
    server.setReply("get_verycode", {{"code", 0}, {"msg", ""}});
    open();
    struct Case {
        const char* phone;
        bool sent;
    } cases[] = {
        {"13800138000", true},
        {"1380013800", false},
        {"138001380001", false},
        {"23800138000", false},
        {"138 0013 800", false},
        {"+8613800138000", false},
        {"１３８００１３８０００", false},
        {"1380013800a", false},
        {"", false},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        // An earlier valid case leaves the button disabled by its countdown, so it is re-enabled
        // to let this case's tap through.
        form->codesBtn()->setEnabled(true);
        askForCode(c.phone);
        EXPECT_EQ(server.requestCount("get_verycode"), c.sent ? 1u : 0u) << c.phone;
        if (c.sent)
            EXPECT_EQ(server.lastRequest("get_verycode")->params["phone_number"], rt::Json(c.phone));
        else
            EXPECT_EQ(noticeOn(form->view()), "手机号输入错误") << c.phone;
        // 61 ticks outlast the countdown, so a sent case's timer has ended before the next case
        // types.
        loop.advance(61);
    }
}

TEST_F(ClaimFormTest, TheCountdownRunsSixtyTicksAndComesBackAfterLeaving) {
    server.setReply("get_verycode", {{"code", 0}, {"msg", ""}});
    open();
    askForCode("13800138000");
    EXPECT_EQ(noticeOn(form->view()), "已发送,请注意查收短信");
    // The first tick is already counted when the answer arrives, so the title reads 59. Another 58
    // ticks bring it to 1, and the next tick restores kGetCode and drops the timer.
    EXPECT_EQ(codesTitle(), "59秒后获取");
    EXPECT_FALSE(form->codesBtn()->isEnabled());
    // Writes a snapshot of the window in its counting state.
    renderToFile(*window, "campaign/claim_form_counting");
    loop.advance(58);
    EXPECT_EQ(codesTitle(), "1秒后获取");
    EXPECT_FALSE(form->codesBtn()->isEnabled());
    loop.advance(1);
    EXPECT_EQ(codesTitle(), CheckPhoneViewController::kGetCode);
    EXPECT_TRUE(form->codesBtn()->isEnabled());
    EXPECT_FALSE(form->hasTimer());

    // Covered in the middle of a second countdown, then uncovered: the button is usable again.
    askForCode("13800138000");
    // 10 ticks after 59 gives 49.
    loop.advance(10);
    EXPECT_EQ(codesTitle(), "49秒后获取");
    // Pushing and popping another screen covers and uncovers the form. On return the countdown has
    // been dropped, and the later 5-tick wait checks that no timer still rewrites the title.
    nav->pushViewController(std::make_shared<BaseViewController>(), false);
    nav->popViewController(false);
    loop.runUntilIdle();
    EXPECT_EQ(codesTitle(), CheckPhoneViewController::kGetCode);
    EXPECT_TRUE(form->codesBtn()->isEnabled());
    loop.advance(5);
    EXPECT_EQ(codesTitle(), CheckPhoneViewController::kGetCode) << "no stray tick after leaving";
}

// Every case asks again on the same form. None of them starts a countdown, so the button needs no
// reset between cases. A refusal shows the server's msg, while a malformed or failed answer shows
// the generic network notice.
TEST_F(ClaimFormTest, ARefusedOrUnreadableCodeAnswerStartsNoCountdown) {
    struct Case {
        const char* what;
        std::function<void(TestAppServer&)> answer;
        const char* notice;
    } cases[] = {
        {"refused",
         [](TestAppServer& s) {
             s.setReply("get_verycode", {{"code", 2}, {"msg", "发送太频繁"}});
         },
         "发送太频繁"},
        {"not an object", [](TestAppServer& s) { s.setReply("get_verycode", rt::Json(0)); }, "网络连接失败"},
        {"no code",
         [](TestAppServer& s) {
             s.setReply("get_verycode", {{"msg", "?"}});
         },
         "网络连接失败"},
        {"code not a whole number",
         [](TestAppServer& s) {
             // A code given as the text 0.5 is not a whole number, so it counts the same as a
             // missing code.
             s.setReply("get_verycode", {{"code", "0.5"}});
         },
         "网络连接失败"},
        {"unreadable", [](TestAppServer& s) { s.setRawBody("get_verycode", "garbage"); }, "网络连接失败"},
        {"transport", [](TestAppServer& s) { s.setStatus("get_verycode", 500); }, "网络连接失败"},
    };
    open();
    for (const auto& c : cases) {
        c.answer(server);
        askForCode("13800138000");
        EXPECT_EQ(noticeOn(form->view()), c.notice) << c.what;
        EXPECT_TRUE(form->codesBtn()->isEnabled()) << c.what;
        EXPECT_EQ(codesTitle(), CheckPhoneViewController::kGetCode) << c.what;
        EXPECT_FALSE(form->hasTimer()) << c.what;
    }
}

// An empty verification code is refused on the form itself, before any request is made.
TEST_F(ClaimFormTest, AClaimTellsTheBannerAndShowsTheTicketWhoseBackGoesToTheRoot) {
    server.setReply("get_lottery", {{"code", 0}, {"msg", ""}});
    open();
    form->codesField()->setText("");
    ui::TouchSimulator(window).tap(form->submitBtn());
    EXPECT_EQ(noticeOn(form->view()), "请输入验证码");
    EXPECT_EQ(server.requestCount("get_lottery"), 0u);

    form->phoneField()->setText("13800138000");
    form->codesField()->setText("4321");
    // One tick lets the empty-code notice go, so the next tap reaches the button.
    loop.advance(1);
    ui::TouchSimulator(window).tap(form->submitBtn());
    settle();
    auto sent = server.lastRequest("get_lottery");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->params["phone_number"], rt::Json("13800138000"));
    EXPECT_EQ(sent->params["verify_code"], rt::Json("4321"));
    EXPECT_EQ(claimed, std::optional<bool>(true));

    // The ticket page appears only after one more tick, and the stack then holds home, the form
    // and the ticket.
    loop.advance(1);
    auto ticket = std::dynamic_pointer_cast<CaiPiaoViewController>(nav->topViewController());
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->share_url, std::optional<std::string>("http://127.0.0.1:1/campaign"));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    // While the ticket shows, both the stack's full-screen swipe and the page's interactive pop
    // are off, so its own button is the only way back.
    EXPECT_FALSE(nav->fullScreenPopGestureEnabled());
    EXPECT_TRUE(ticket->interactivePopDisabled());
    EXPECT_EQ(ticket->hintLabel()->attributedText()->string(), CaiPiaoViewController::kHint);
    window->layoutIfNeeded();
    renderToFile(*window, "campaign/ticket_page");

    auto item = ticket->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(item) << "the page's own back button, not the stack's";
    auto back = std::dynamic_pointer_cast<ui::Button>(item->customView);
    ASSERT_TRUE(back);
    // The action is sent to the button directly because it is the bar item's custom view.
    back->sendActionsForControlEvents(ui::TouchUpInside);
    loop.advance(1);
    // The ticket's back button returns to the root past the form, and the swipe is turned back on.
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "back skips the form";
    EXPECT_TRUE(nav->fullScreenPopGestureEnabled());
}

TEST_F(ClaimFormTest, ARefusedOrUnreadableClaimMarksNothing) {
    struct Case {
        const char* what;
        std::function<void(TestAppServer&)> answer;
        const char* notice;
    } cases[] = {
        {"refused",
         [](TestAppServer& s) {
             s.setReply("get_lottery", {{"code", 4}, {"msg", "验证码错误"}});
         },
         "验证码错误"},
        {"not an object", [](TestAppServer& s) { s.setReply("get_lottery", rt::Json::array()); }, "网络连接失败"},
        {"unreadable", [](TestAppServer& s) { s.setRawBody("get_lottery", "garbage"); }, "网络连接失败"},
        {"transport", [](TestAppServer& s) { s.setClose("get_lottery"); }, "网络连接失败"},
    };
    open();
    // The fields are filled once; each case changes only the server's answer.
    form->phoneField()->setText("13800138000");
    form->codesField()->setText("4321");
    for (const auto& c : cases) {
        c.answer(server);
        // One tick clears the previous case's notice so the tap reaches submit.
        loop.advance(1);
        ui::TouchSimulator(window).tap(form->submitBtn());
        settle();
        EXPECT_EQ(noticeOn(form->view()), c.notice) << c.what;
        EXPECT_FALSE(claimed) << c.what;
        EXPECT_EQ(nav->topViewController(), form) << c.what;
    }
}

// hold keeps the server from answering, so the request is still running when the form is popped.
TEST_F(ClaimFormTest, LeavingCancelsTheRunningRequestQuietly) {
    server.setReply("get_verycode", {{"code", 0}, {"msg", ""}});
    server.hold("get_verycode");
    open();
    form->phoneField()->setText("13800138000");
    ui::TouchSimulator(window).tap(form->codesBtn());
    // Waits, within the 5.0 limit, until the held request has actually arrived.
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    auto task = form->request();
    ASSERT_TRUE(task);
    nav->popViewController(false);
    loop.runUntilIdle();
    EXPECT_TRUE(task->isFinished()) << "the request ends when the form goes";
    server.release("get_verycode");
    settle();
    // After the release, the late answer reaches a cancelled task and shows neither a notice nor a
    // countdown.
    EXPECT_EQ(noticeOn(form->view()), "") << "a cancelled request shows no failure";
    EXPECT_FALSE(form->hasTimer());
}

// "code" as a decimal text is that number, for both of the form's commands.
TEST_F(ClaimFormTest, ACodeGivenAsTextCounts) {
    // Both commands answer with the text "0" instead of the number 0.
    server.setReply("get_verycode", {{"code", "0"}, {"msg", ""}});
    server.setReply("get_lottery", {{"code", "0"}, {"msg", ""}});
    open();
    askForCode("13800138000");
    EXPECT_EQ(noticeOn(form->view()), "已发送,请注意查收短信");
    EXPECT_TRUE(form->hasTimer());
    form->codesField()->setText("4321");
    loop.advance(1);
    ui::TouchSimulator(window).tap(form->submitBtn());
    settle();
    EXPECT_EQ(claimed, std::optional<bool>(true));
}

// A claim the server accepts is told to the banner even when the form was covered or closed before the answer;
// a covered form shows the ticket once it is back.
TEST_F(ClaimFormTest, AnAcceptedClaimIsNeverLost) {
    // Covered pushes another screen over the form, Left pops the form, and Gone pops it and also
    // drops the test's last reference to it.
    enum class Away { Covered, Left, Gone };
    const struct {
        const char* what;
        Away away;
    } cases[] = {{"covered", Away::Covered}, {"left", Away::Left}, {"gone", Away::Gone}};
    server.setReply("get_lottery", {{"code", 0}, {"msg", ""}});
    for (const auto& c : cases) {
        // Each case opens a fresh form and clears the earlier result.
        claimed.reset();
        open();
        form->phoneField()->setText("13800138000");
        form->codesField()->setText("4321");
        server.hold("get_lottery");
        loop.advance(1);
        ui::TouchSimulator(window).tap(form->submitBtn());
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0)) << c.what;
        auto cover = std::make_shared<BaseViewController>();
        if (c.away == Away::Covered)
            nav->pushViewController(cover, false);
        else
            nav->popViewController(false);
        loop.runUntilIdle();
        // The didBlock callback set in open captures the fixture, not the form, so it can still
        // record the result after this reset.
        if (c.away == Away::Gone)
            form.reset();
        server.release("get_lottery");
        settle();
        EXPECT_EQ(claimed, std::optional<bool>(true)) << c.what;
        if (c.away == Away::Covered) {
            EXPECT_EQ(nav->topViewController(), cover) << "nothing is pushed over the screen that covers the form";
            nav->popViewController(false);
            loop.runUntilIdle();
            loop.advance(1);
            EXPECT_TRUE(std::dynamic_pointer_cast<CaiPiaoViewController>(nav->topViewController()))
                << "the ticket shows once the form is back";
            // Back on the form, the ticket has been pushed and no progress notice is left on the
            // form.
            EXPECT_EQ(ui::ProgressHUD::HUDForView(form->view().get()), nullptr);
        }
        // Returning to home and settling means the next case starts from the root.
        nav->popToRootViewController(false);
        loop.runUntilIdle();
        settle();
    }
}

// A ticket page made without a share URL keeps the swipe on, and its back button goes one step
// back, which here is home.
TEST_F(ClaimFormTest, ATicketPageOpenedFromTheBannerKeepsTheStacksWayBack) {
    auto ticket = CaiPiaoViewController::initWithShareUrl(std::nullopt);
    nav->pushViewController(ticket, false);
    loop.runUntilIdle();
    EXPECT_TRUE(nav->fullScreenPopGestureEnabled());
    EXPECT_FALSE(ticket->interactivePopDisabled());
    auto item = ticket->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(item);
    std::dynamic_pointer_cast<ui::Button>(item->customView)->sendActionsForControlEvents(ui::TouchUpInside);
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), home);
}

} // namespace
