/*
 * Tests the feedback chat page against a scripted server: each test sets replies for the
 * get_feedback and post_feedback endpoints, pushes the page and advances time until loading
 * settles. message builds one conversation entry with content, time and type, and the tests treat
 * type 1 as the user's own words and every other type as a reply. avatar and bubble find a row's
 * views by tags 1 and 2 inside its content view and return null when the row has no cell.
 * typeAndSend focuses the input, types and presses return, which is how the page sends; TearDown
 * drops the page before the base fixture.
 */
#include "PersonalCentreFixture.h"

#include "mine/FeedbackViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GrowingTextView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The default time is fixed so entries are the same on each run; only content and type are checked
// by these tests.
rt::Json message(const std::string& content, int64_t type, int64_t time = 1699990000) {
    return {{"content", content}, {"time", time}, {"type", type}};
}

class FeedbackTest : public PersonalCentreTest {
protected:
    void TearDown() override {
        page.reset();
        PersonalCentreTest::TearDown();
    }

    // The reply is set before the push because the page requests the conversation as it loads.
    void open(const rt::Json& conversation) {
        server.setReply("get_feedback", {{"code", 0}, {"data", conversation}});
        page = push(std::make_shared<FeedbackViewController>());
        pass(ui::ViewController::kTransitionDuration);
    }

    std::shared_ptr<ui::ImageView> avatar(int row) {
        // Section 0 is the only section; cellForRowAtIndexPath can yield null, as for rows not on
        // screen, so callers check.
        auto cell = page->tableView()->cellForRowAtIndexPath({0, row});
        return cell ? std::dynamic_pointer_cast<ui::ImageView>(cell->contentView()->viewWithTag(1)) : nullptr;
    }
    std::shared_ptr<ui::Button> bubble(int row) {
        auto cell = page->tableView()->cellForRowAtIndexPath({0, row});
        return cell ? std::dynamic_pointer_cast<ui::Button>(cell->contentView()->viewWithTag(2)) : nullptr;
    }

    // Types into the input and presses its return key.
    void typeAndSend(const std::string& text) {
        auto input = page->textView();
        input->becomeFirstResponder();
        settle();
        // An empty string is not inserted, so return then acts on an empty input.
        if (!text.empty())
            input->insertText(text);
        // Return sends the message instead of inserting a newline.
        input->pressReturn();
        settle();
    }

    std::shared_ptr<FeedbackViewController> page;
};

TEST_F(FeedbackTest, TheConversationShowsOwnMessagesRightAndRepliesLeft) {
    // The second element is a bare string, not an object, so the page must skip it and keep three
    // messages.
    open(rt::Json::array(
        {message("直播总是卡顿", 1), "不是一条消息", message("已收到\n我们会尽快处理", 2), message("谢谢", 0)}));
    auto asked = server.lastRequest("get_feedback");
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);

    ASSERT_EQ(page->messArray().size(), 3u) << "the element that is not an object is skipped";
    auto table = page->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    // W is the screen width these layouts are computed against.
    const double W = 375;

    // One short line: a 59-point row with a 43-point bubble.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 59);
    ASSERT_NE(avatar(0), nullptr);
    ASSERT_NE(bubble(0), nullptr);
    EXPECT_EQ(avatar(0)->image()->name(), "user_header");
    // The own message's avatar hugs the right edge: 375 - 12 - 43 = 320.
    EXPECT_EQ(avatar(0)->frame(), ui::Rect(W - 12 - 43, 8, 43, 43));
    ui::Size size = FeedbackViewController::textSize("直播总是卡顿");
    // The bubble is the text width plus 25 and sits 7 left of the avatar, so its x is 313 - (width
    // + 25).
    EXPECT_EQ(bubble(0)->frame(), ui::Rect(W - 12 - 43 - 7 - (size.width + 25), 8, size.width + 25, 43));
    EXPECT_EQ(bubble(0)->currentTitle(), "直播总是卡顿");
    // The wider 15-point inset faces the avatar: on the right here, on the left for the reply
    // below.
    EXPECT_EQ(bubble(0)->contentEdgeInsets(), (ui::EdgeInsets{10, 10, 10, 15}));

    // A reply sits at the left; its line break shows as a blank.
    EXPECT_EQ(avatar(1)->image()->name(), "ombra_header");
    EXPECT_EQ(avatar(1)->frame(), ui::Rect(12, 8, 43, 43));
    // Mirrored on the left: 12 + 43 + 7 = 62.
    EXPECT_DOUBLE_EQ(bubble(1)->frame().x(), 12 + 43 + 7);
    EXPECT_EQ(bubble(1)->currentTitle(), "已收到 我们会尽快处理");
    EXPECT_EQ(bubble(1)->contentEdgeInsets(), (ui::EdgeInsets{10, 15, 10, 10}));
    // Every type but 1 is a reply.
    EXPECT_EQ(avatar(2)->image()->name(), "ombra_header");
}

TEST_F(FeedbackTest, ALongMessageIsMeasuredInTheBubbleWidthAndTheRowGrowsWithIt) {
    const std::string longText(200, 'x');
    // textSize measures within the bubble's maximum width, 375 - 150 = 225.
    ui::Size size = FeedbackViewController::textSize(longText);
    EXPECT_LE(size.width, 375 - 150);
    // The bound is three lines of 12-point text scaled by 375 / 320, that is 3 × 14.0625 =
    // 42.1875.
    EXPECT_GT(size.height, 3 * 12 * 375 / 320.0) << "it wraps onto several lines";
    // A line break measures like a space, matching how the bubble shows it.
    EXPECT_EQ(FeedbackViewController::textSize("a\nb"), FeedbackViewController::textSize("a b"));

    open(rt::Json::array({message(longText, 2)}));
    // Row height is text height plus 32 and bubble height text plus 16, so the bubble keeps 8
    // above and below inside its row; one line of 27 gives the 59 and 43 seen earlier.
    EXPECT_DOUBLE_EQ(page->tableView()->rectForRowAtIndexPath({0, 0}).height(), size.height + 32);
    EXPECT_DOUBLE_EQ(bubble(0)->frame().height(), size.height + 16);
    EXPECT_DOUBLE_EQ(bubble(0)->frame().width(), size.width + 25);
}

TEST_F(FeedbackTest, ALoadThatFailsOrHoldsNoMessagesLeavesThePageAsItIs) {
    struct Case {
        const char* name;
        std::function<void()> answer;
    };
    // Each case scripts the server differently, and none may add rows or show a notice.
    const Case cases[] = {
        {"status 500", [&] { server.setStatus("get_feedback", 500); }},
        {"unreadable", [&] { server.setRawBody("get_feedback", "garbage"); }},
        {"empty data",
         [&] {
             server.setReply("get_feedback", {{"code", 0}, {"data", rt::Json::array()}});
         }},
        {"data an object",
         [&] {
             // An object where an array is expected is treated as no messages.
             server.setReply("get_feedback", {{"code", 0}, {"data", {{"content", "x"}}}});
         }},
        {"no data",
         [&] {
             server.setReply("get_feedback", {{"code", 1}, {"msg", "失败"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        // Pushed without open so the case's scripted reply is not overwritten; one second lets the
        // request finish.
        page = push(std::make_shared<FeedbackViewController>());
        pass(1);
        EXPECT_TRUE(page->messArray().empty());
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
        EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
        page.reset();
    }
}

TEST_F(FeedbackTest, OnlyAnAcceptedSendAppendsTheMessageAndClearsTheInput) {
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool accepted;
        std::string notice;
    };
    // Across these cases, a code of 0 as a number or as digit text is accepted, a non-zero code
    // shows the server's msg verbatim, and transport or parse failures show the fixed network
    // notice.
    const Case cases[] = {
        {"accepted",
         [&] {
             server.setReply("post_feedback", {{"code", 0}, {"msg", "ok"}});
         },
         true, ""},
        {"refused",
         [&] {
             // The format marker in the message must be shown literally, not expanded.
             server.setReply("post_feedback", {{"code", 3}, {"msg", "内容太短%@"}});
         },
         false, "内容太短%@"},
        {"status 500", [&] { server.setStatus("post_feedback", 500); }, false, "网络连接失败"},
        {"closed", [&] { server.setClose("post_feedback"); }, false, "网络连接失败"},
        {"unreadable", [&] { server.setRawBody("post_feedback", "not enciphered"); }, false, "网络连接失败"},
        {"a list", [&] { server.setReplyText("post_feedback", "[0]"); }, false, "网络连接失败"},
        {"no code",
         [&] {
             server.setReply("post_feedback", {{"msg", "ok"}});
         },
         false, "网络连接失败"},
        {"code as text",
         [&] {
             server.setReply("post_feedback", {{"code", "0"}});
         },
         true, ""},
        {"code not a number",
         [&] {
             server.setReply("post_feedback", {{"code", "ok"}});
         },
         false, "网络连接失败"},
    };
    // One earlier message keeps the conversation non-empty, so an appended row's index equals the
    // prior count.
    open(rt::Json::array({message("之前的一条", 2)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        // The count is taken per case because accepted sends grow the list for the cases after
        // them.
        size_t before = page->messArray().size();
        typeAndSend("希望增加回看功能");
        auto sent = server.lastRequest("post_feedback");
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->params.value("content", ""), "希望增加回看功能");
        EXPECT_FALSE(page->textView()->isFirstResponder()) << "the keyboard closes on send";
        if (c.accepted) {
            ASSERT_EQ(page->messArray().size(), before + 1);
            EXPECT_EQ(page->messArray().back().content, "希望增加回看功能");
            // An appended message gets type 1, the user's own, so its row shows the user avatar.
            EXPECT_EQ(page->messArray().back().type, 1);
            EXPECT_EQ(page->textView()->text(), "");
            EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
            EXPECT_EQ(avatar(int(before))->image()->name(), "user_header");
        } else {
            EXPECT_EQ(page->messArray().size(), before);
            EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), int(before));
            EXPECT_EQ(page->textView()->text(), "希望增加回看功能") << "the text stays to try again";
            EXPECT_EQ(noticeOn(*page->view()), std::optional<std::string>(c.notice));
            // The kept text is cleared so the next case types into an empty input.
            page->textView()->setText("");
        }
        pass(1); // the notice goes
    }
}

// An empty input sends nothing yet still dismisses the keyboard, while whitespace-only input is
// not trimmed and is sent as is.
TEST_F(FeedbackTest, AnEmptyInputSendsNothingButBlanksAreSent) {
    open(rt::Json::array());
    server.setReply("post_feedback", {{"code", 0}});
    typeAndSend("");
    EXPECT_EQ(server.requestCount("post_feedback"), 0u);
    EXPECT_FALSE(page->textView()->isFirstResponder()) << "the keyboard still closes";
    EXPECT_FALSE(ui::Keyboard::isVisible());

    typeAndSend("   ");
    EXPECT_EQ(server.requestCount("post_feedback"), 1u);
    ASSERT_EQ(page->messArray().size(), 1u);
    EXPECT_EQ(page->messArray()[0].content, "   ");
}

TEST_F(FeedbackTest, AnAcceptedSendScrollsToTheEndOfALongConversation) {
    rt::Json many = rt::Json::array();
    // Twenty rows of alternating types 2 and 1 overflow the table so it can scroll.
    for (int i = 0; i < 20; ++i)
        many.push_back(message("第" + std::to_string(i) + "条", i % 2 ? 1 : 2));
    open(many);
    server.setReply("post_feedback", {{"code", 0}});
    auto table = page->tableView();
    EXPECT_LE(table->contentOffset().y, 0) << "at the top";
    typeAndSend("最后一条");
    pass(1);
    // The bottom offset is content height minus the table's height, and the send must leave the
    // table exactly there.
    double end = table->contentSize().height - table->frame().height();
    ASSERT_GT(end, 0);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, end);
    // Row 20 is the new message, after the twenty loaded ones.
    auto last = table->cellForRowAtIndexPath({0, 20});
    ASSERT_NE(last, nullptr) << "the new message is in view";

    // Typing again at the end: the list shortens above the keyboard, and that alone closes nothing.
    page->textView()->becomeFirstResponder();
    settle();
    pass(ui::Keyboard::kAnimationDuration);
    EXPECT_TRUE(page->textView()->isFirstResponder());
}

TEST_F(FeedbackTest, TheInputGrowsToSixLinesAndTheBarFollowsTheKeyboard) {
    open(rt::Json::array({message("你好", 2)}));
    auto input = page->textView();
    auto bar = page->containerView();
    auto root = page->view();
    // At rest the bar is 45 tall at the bottom and the input is inset 11 sideways and 5.5 top and
    // bottom: 375 - 22 wide, 45 - 11 = 34 tall.
    EXPECT_DOUBLE_EQ(bar->frame().height(), 45);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), root->bounds().height());
    EXPECT_EQ(input->frame(), ui::Rect(11, 5.5, 375 - 22, 45 - 11));
    EXPECT_EQ(input->placeholder, "我来说两句");

    // The keyboard rises: the bar sits on it, the list ends at the bar; it moves on the keyboard's curve.
    input->becomeFirstResponder();
    settle();
    // The bar's move is read from its layer's position animation, which must use the keyboard
    // timing and duration.
    const ui::Animation* rise = bar->layer()->animationForKey("position");
    ASSERT_NE(rise, nullptr);
    EXPECT_EQ(rise->timing, ui::TimingFunction::Keyboard);
    EXPECT_DOUBLE_EQ(rise->duration, ui::Keyboard::kAnimationDuration);
    pass(ui::Keyboard::kAnimationDuration);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), root->bounds().height() - ui::Keyboard::kHeight);
    EXPECT_DOUBLE_EQ(page->tableView()->frame().maxY(), bar->frame().y());

    // Line after line: the bar stays 11 higher than the input, until the input stops at six lines.
    const double sixLines = [&] {
        // A scratch view with the input's width, font, inset and six-line cap, filled far past six
        // lines, gives the height the real input must stop at.
        ui::GrowingTextView probe(ui::Rect(0, 0, 375 - 22, 34));
        probe.setFont(input->font());
        probe.setContentInset({0, 5, 0, 5});
        probe.setMaxNumberOfLines(6);
        probe.setText(std::string(2000, 'w'));
        return probe.measuredHeight();
    }();
    ASSERT_LE(sixLines, 150);
    double last = input->measuredHeight();
    for (int i = 0; i < 12; ++i) {
        input->insertText(std::string(30, 'w'));
        settle();
        double h = input->measuredHeight();
        EXPECT_GE(h, last);
        // The bar is the input's measured height plus 11, floored, and never under 45; a measured
        // 40.3 gives floor(51.3) = 51.
        EXPECT_DOUBLE_EQ(bar->frame().height(), std::max(std::floor(h + 11), 45.0));
        EXPECT_DOUBLE_EQ(input->frame().height(), bar->frame().height() - 11) << "5.5 from the top and bottom";
        last = h;
    }
    // Twelve inserts of 30 characters, 360 in all, must be enough to reach the cap.
    EXPECT_DOUBLE_EQ(input->measuredHeight(), sixLines);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), root->bounds().height() - ui::Keyboard::kHeight);
    // Past six lines the text scrolls inside the input: the newest line and the caret stay in sight.
    auto text = input->internalTextView();
    ASSERT_GT(text->contentSize().height, text->height());
    ui::Rect caret = text->caretRect();
    EXPECT_GE(caret.minY(), text->bounds().minY());
    EXPECT_LE(caret.maxY(), text->bounds().maxY());
    renderToFile(*window, "feedback_input_past_six_lines");

    // Scrolling the list closes the keyboard; the bar goes back down and keeps its height.
    page->tableView()->setContentOffset({0, 1});
    settle();
    pass(ui::Keyboard::kAnimationDuration);
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), root->bounds().height());
    // The bar keeps the six-line height after the keyboard falls.
    EXPECT_DOUBLE_EQ(bar->frame().height(), std::floor(sixLines + 11));
}

TEST_F(FeedbackTest, LeavingThePageCancelsItsRequest) {
    // Holding the endpoint keeps the load in flight so the pop happens mid-request.
    server.hold("get_feedback");
    page = std::make_shared<FeedbackViewController>();
    // The stack is built with unanimated pushes so the pop can be made while the load is still
    // held.
    nav = KuvNavigationController::create(std::make_shared<BaseViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(page, false);
    loop.runUntilIdle();
    ASSERT_NE(page->request(), nullptr);
    // Waits until the server holds the request, so the cancellation happens after it was sent.
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5));
    nav->popViewController(false);
    settle();
    // No HTTP task may remain running after the pop.
    EXPECT_EQ(net::HttpTask::runningCount(), 0u);
    EXPECT_NE(noticeOn(*page->view()), std::optional<std::string>("网络连接失败")) << "a cancellation is no failure";
    EXPECT_TRUE(page->messArray().empty());
    // The held request is released only after the checks so its late answer cannot affect them.
    server.release("get_feedback");
}

TEST_F(FeedbackTest, RendersTheChatWithAGrownInput) {
    open(rt::Json::array({message("你们好，CCTV-5 的直播最近经常卡住，能看看吗？", 1),
                          message("您好，已经为您切换了线路，请在播放页的线路列表里试试第二条线路。", 2),
                          message("好的，谢谢！", 1), message("不客气，祝您观看愉快～", 2)}));
    auto input = page->textView();
    input->becomeFirstResponder();
    settle();
    // Text this long grows the input past one line.
    input->insertText("还有一个建议：希望能增加节目回看功能，这样错过的比赛也能补上，另外夜间模式也很需要。");
    settle();
    // Resigning afterwards renders the grown bar back at the bottom without the keyboard.
    input->resignFirstResponder();
    settle();
    pass(ui::Keyboard::kAnimationDuration);
    EXPECT_GT(page->containerView()->frame().height(), 45);
    renderToFile(*window, "feedback");
}

} // namespace
