/*
 * Tests PelDataStatusView, the full-screen notice a list shows over itself for a network failure
 * or for empty data. setState picks the image, the text and whether the retry button shows;
 * kHidden only hides the view, and an unknown value keeps whatever was shown. In the
 * network-failure state a tap anywhere calls the retry block. In the no-data state, NoDataTouch
 * decides whether a tap is ignored, passed to the view behind or treated as a retry. The fixture
 * places a 375x603 view at y 64 and counts retries.
 */
#include "WidgetTest.h"

#include "core/ui/PelDataStatusView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

namespace {

class StatusViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        status = PelDataStatusView::create(ui::Rect{0, 64, 375, 603});
        status->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
        window->addSubview(status);
        // The setter's name is used as it stands; the block only counts retries.
        status->setRetryBlcok([this] { ++retries; });
    }

    std::shared_ptr<PelDataStatusView> status;
    int retries = 0;
};

TEST_F(StatusViewTest, ShowsTheStateItIsGivenAndHidesAgainAtZero) {
    EXPECT_TRUE(status->isHidden()) << "a new view waits for a state";

    struct Case {
        int64_t state;
        bool hidden;
        const char* image;
        const char* text;
        bool retryShown;
    };
    // Rows run in order and each one starts from the look the previous row left, which is how the
    // kHidden and unknown rows show that nothing else changes.
    const Case cases[] = {
        {PelDataStatusView::kNetworkFailed, false, "icon_error_network", "无法连接到网络", true},
        {PelDataStatusView::kHidden, true, "icon_error_network", "无法连接到网络", true}, // hiding changes nothing else
        {PelDataStatusView::kNoData, false, "icon_error_notdata", "暂无数据~", false},
        {7, false, "icon_error_notdata", "暂无数据~", false}, // unknown: shown as it was
        {PelDataStatusView::kNetworkFailed, false, "icon_error_network", "无法连接到网络", true},
    };
    for (const Case& c : cases) {
        status->setState(c.state);
        EXPECT_EQ(status->isHidden(), c.hidden) << c.state;
        ASSERT_NE(status->statusImageView()->image(), nullptr) << c.state;
        EXPECT_EQ(status->statusImageView()->image()->name(), c.image) << c.state;
        EXPECT_EQ(status->stateLabel()->text(), c.text) << c.state;
        EXPECT_EQ(!status->retryButton()->isHidden(), c.retryShown) << c.state;
    }
}

TEST_F(StatusViewTest, PartsSitAroundTheCentre) {
    status->setState(PelDataStatusView::kNetworkFailed);
    window->layoutIfNeeded();
    // 603 high: the picture's centre 40 points above the middle (301.5).
    EXPECT_EQ(status->retryButton()->frame(), (ui::Rect{0, 0, 375, 603}));
    // The picture is 80 points square, centred across: (375 - 80) / 2 = 147.5. Its centre is 40
    // points above the middle: 301.5 - 40 - 40 = 221.5 for its top.
    EXPECT_EQ(status->statusImageView()->frame(), (ui::Rect{147.5, 221.5, 80, 80}));
    // The text line's top sits exactly at the middle, 603 / 2 = 301.5.
    EXPECT_EQ(status->stateLabel()->frame(), (ui::Rect{0, 301.5, 375, 20}));
    EXPECT_EQ(status->stateLabel()->font(), ui::Font::named("Helvetica", 15));
    EXPECT_EQ(status->stateLabel()->textColor(), ui::Color::fromHex("#70777d"));
    EXPECT_EQ(status->stateLabel()->textAlignment(), ui::TextAlignment::Center);

    status->hideImageView();
    status->setState(PelDataStatusView::kNoData);
    window->layoutIfNeeded();
    EXPECT_TRUE(status->statusImageView()->isHidden()) << "the picture stays hidden";
    EXPECT_EQ(status->stateLabel()->text(), "暂无数据~");
    // With the picture hidden, the 20-point line is centred instead: 301.5 - 10 = 291.5.
    EXPECT_EQ(status->stateLabel()->frame(), (ui::Rect{0, 291.5, 375, 20})) << "the text line in the middle";
}

TEST_F(StatusViewTest, InTheErrorStateATapAnywhereRetriesOnce) {
    status->setState(PelDataStatusView::kNetworkFailed);
    window->layoutIfNeeded();
    ui::TouchSimulator touch(window);
    touch.tap(status->statusImageView());
    touch.tap(status->stateLabel());
    // Window point (10, 70) lies 6 points inside the view, which starts at y 64, away from both
    // the picture and the text.
    touch.tap(ui::Point{10, 70}); // a corner of the view
    EXPECT_EQ(retries, 3) << "picture, text and the rest of the view all retry";

    status->setState(PelDataStatusView::kNoData);
    touch.tap(status->statusImageView());
    touch.tap(ui::Point{10, 70});
    EXPECT_EQ(retries, 3) << "no data: a tap does nothing";

    status->setState(PelDataStatusView::kNetworkFailed);
    // With no retry block set, a tap in the error state must do nothing.
    status->setRetryBlcok(nullptr);
    touch.tap(ui::Point{10, 70}); // no callback: nothing happens
    EXPECT_EQ(retries, 3);
}

TEST_F(StatusViewTest, NoDataTakesLetsThroughOrRetriesATouchAsItsScreenChooses) {
    // A control behind the view, where a screen's list lies.
    auto behind = ui::Button::create(ui::ButtonType::Custom);
    // A button with the view's exact frame sits just below it, so a touch passed through lands on
    // the button.
    behind->setFrame(status->frame());
    int behindTaps = 0;
    behind->addTarget([&](ui::Control&) { ++behindTaps; }, ui::TouchUpInside);
    window->insertSubviewBelow(behind, status.get());

    struct Case {
        PelDataStatusView::NoDataTouch touch;
        int retries;
        int behindTaps;
    };
    const Case cases[] = {
        {PelDataStatusView::NoDataTouch::Ignored, 0, 0},
        {PelDataStatusView::NoDataTouch::PassedToList, 0, 1},
        {PelDataStatusView::NoDataTouch::Retry, 1, 0},
    };
    ui::TouchSimulator touch(window);
    for (const Case& c : cases) {
        // Both counters are reset so each NoDataTouch mode is judged alone.
        retries = behindTaps = 0;
        status->setNoDataTouch(c.touch);
        status->setState(PelDataStatusView::kNoData);
        window->layoutIfNeeded();
        EXPECT_EQ(status->state(), PelDataStatusView::kNoData);
        touch.tap(ui::Point{10, 70});
        EXPECT_EQ(retries, c.retries) << int(c.touch);
        EXPECT_EQ(behindTaps, c.behindTaps) << int(c.touch);

        // The network error retries whatever "no data" does.
        status->setState(PelDataStatusView::kNetworkFailed);
        touch.tap(ui::Point{10, 70});
        EXPECT_EQ(retries, c.retries + 1) << int(c.touch);
        EXPECT_EQ(behindTaps, c.behindTaps) << int(c.touch);
        // Each row ends hidden so the next one starts from the same state.
        status->setState(PelDataStatusView::kHidden);
        EXPECT_EQ(status->state(), PelDataStatusView::kHidden);
    }
}

// A tab root asks again on appearing only while it shows "暂无数据~": not when hidden, and not over the network
// error, which waits for the person's tap.
TEST_F(StatusViewTest, RetryIfNoDataRetriesOnlyInTheNoDataState) {
    for (int64_t state : {PelDataStatusView::kHidden, PelDataStatusView::kNetworkFailed, PelDataStatusView::kNoData}) {
        retries = 0;
        status->setState(state);
        status->retryIfNoData();
        // Only kNoData calls the retry block; hidden and network-failure states stay silent.
        EXPECT_EQ(retries, state == PelDataStatusView::kNoData ? 1 : 0) << "state " << state;
    }
}

TEST_F(StatusViewTest, ARetryMayHideAndFreeTheViewInsideItsCallback) {
    status->setState(PelDataStatusView::kNetworkFailed);
    window->layoutIfNeeded();
    // The callback hides the view, detaches it and drops the fixture's last reference, so the view
    // is freed while its own tap is being handled.
    status->setRetryBlcok([this] {
        ++retries;
        status->setState(PelDataStatusView::kHidden);
        status->removeFromSuperview();
        status.reset();
    });
    ui::TouchSimulator touch(window);
    touch.tap(ui::Point{100, 300});
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(status, nullptr);
}

TEST_F(StatusViewTest, DrawsTheNetworkError) {
    status->setState(PelDataStatusView::kNetworkFailed);
    auto file = renderToFile(*window, "status_view_network_error");
    auto picture = ui::Image::fromFile(file.string());
    ASSERT_NE(picture, nullptr);
    // 750 pixels for a 375-point window means the window is drawn at twice its point size.
    EXPECT_EQ(picture->pixelWidth(), 750) << "drawn at the screen's scale";
}

} // namespace
