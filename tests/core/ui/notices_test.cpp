/*
 * Tests the progress and text notices that a base screen shows on its own view, and the text
 * notice that Utils shows on the key window. notices() lists every notice among a view's subviews,
 * including ones still fading out, while showing() keeps only those still showing, so tests can
 * tell a hidden notice from one that has been removed. A second call replaces the notice already
 * showing, the text notices hide 0.6 s after the first call, and the progress notice runs the
 * application's spinner until text mode takes it out.
 */
#include "WidgetTest.h"

#include "core/ui/BaseViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/OrvActivityIndicator.h"
#include "core/util/Utils.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

#include <gtest/gtest.h>

namespace {

// The notices a view holds, back to front (hiding ones included until they have faded).
std::vector<std::shared_ptr<ui::ProgressHUD>> notices(const ui::View& view) {
    std::vector<std::shared_ptr<ui::ProgressHUD>> out;
    for (auto& v : view.subviews())
        if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v))
            out.push_back(hud);
    return out;
}
std::vector<std::shared_ptr<ui::ProgressHUD>> showing(const ui::View& view) {
    auto all = notices(view);
    // Notices that are fading out stay subviews for a while; they are dropped here so only the
    // visible one is counted.
    std::erase_if(all, [](auto& hud) { return !hud->isShowing(); });
    return all;
}

class NoticesTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        screen = std::make_shared<BaseViewController>();
        nav = KuvNavigationController::create(screen);
        window->setRootViewController(nav);
        // Running the loop puts the screen's view into the window before any notice is shown.
        loop.runUntilIdle();
    }
    std::shared_ptr<BaseViewController> screen;
    std::shared_ptr<KuvNavigationController> nav;
};

TEST_F(NoticesTest, TheProgressNoticeTurnsTheSpinnerAndTwoCallsLeaveOneNotice) {
    screen->showProgressHud();
    auto first = showing(*screen->view());
    ASSERT_EQ(first.size(), 1u);
    auto spinner = std::dynamic_pointer_cast<OrvActivityIndicator>(first[0]->indicator());
    ASSERT_NE(spinner, nullptr) << "the application's spinner, not the platform's";
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), first[0]);
    EXPECT_NE(spinner->layer()->animationForKey(OrvActivityIndicator::kRotationKey), nullptr);
    // The progress notice uses a margin of 12 and indeterminate mode.
    EXPECT_EQ(first[0]->margin(), 12);
    EXPECT_EQ(first[0]->mode(), ui::ProgressHUDMode::Indeterminate);

    // A second call leaves one notice showing; a second later the replaced one has faded and been
    // removed.
    screen->showProgressHud();
    EXPECT_EQ(showing(*screen->view()).size(), 1u);
    loop.advance(1);
    EXPECT_EQ(notices(*screen->view()).size(), 1u) << "the first one has gone";

    // Bringing the indicator up to date again keeps the running spinner.
    auto hud = showing(*screen->view())[0];
    auto kept = hud->indicator();
    // Setting the mode it already has keeps the same indicator object, still spinning.
    hud->setMode(ui::ProgressHUDMode::Indeterminate);
    EXPECT_EQ(hud->indicator(), kept);

    // Text mode removes the spinner from the notice and stops its animations.
    hud->setMode(ui::ProgressHUDMode::Text);
    EXPECT_EQ(hud->indicator(), nullptr);
    EXPECT_EQ(kept->superview(), nullptr) << "text mode takes the spinner out";
    EXPECT_TRUE(kept->layer()->animations().empty());

    screen->hideProgressHud();
    loop.advance(1);
    EXPECT_TRUE(notices(*screen->view()).empty());
}

TEST_F(NoticesTest, ATextNoticeReplacesTheProgressNoticeAndGoesAfterPointSixSeconds) {
    screen->showProgressHud();
    loop.advance(0.5);
    screen->showTextHudString("网络连接失败");
    auto shown = showing(*screen->view());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->mode(), ui::ProgressHUDMode::Text);
    EXPECT_EQ(shown[0]->labelText(), "网络连接失败");
    EXPECT_EQ(shown[0]->indicator(), nullptr);

    // Hiding is timed from the text call: still showing at 0.59 s, hidden by 0.61 s, and removed
    // once the fade finishes.
    loop.advance(0.59);
    EXPECT_EQ(showing(*screen->view()).size(), 1u);
    loop.advance(0.02);
    EXPECT_TRUE(showing(*screen->view()).empty()) << "hidden 0.6 s after it was shown";
    loop.advance(1);
    EXPECT_TRUE(notices(*screen->view()).empty());
}

TEST_F(NoticesTest, ASecondTextNoticeReplacesTheFirstAndGoesWithTheFirstCallsTime) {
    screen->showTextHudString("已结束");
    loop.advance(0.3);
    screen->showTextHudString("预约成功");
    auto shown = showing(*screen->view());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->labelText(), "预约成功");
    // The replacing notice goes 0.6 s after the first call, not the second, so 0.61 s in total is
    // enough.
    loop.advance(0.31); // 0.61 s after the first call
    EXPECT_TRUE(showing(*screen->view()).empty());
    loop.advance(1); // the second call's hide finds nothing to do
    EXPECT_TRUE(notices(*screen->view()).empty());
}

TEST_F(NoticesTest, AScreenThatGoesAwayTakesItsPendingHideWithIt) {
    auto other = std::make_shared<BaseViewController>();
    other->showTextHudString("x");
    std::weak_ptr<ui::View> view = other->view();
    // Releasing the screen while its hide is pending frees its view; the pending hide does not
    // keep it alive.
    other.reset();
    loop.advance(1);
    EXPECT_TRUE(view.expired());
}

TEST_F(NoticesTest, TheKeyWindowNoticeHidesAfterPointSixSecondsAndNeedsNoWindow) {
    screen->showProgressHud(); // on the screen, not the window: untouched
    // Utils shows the notice on the key window, over its whole bounds, and leaves the screen's own
    // progress notice alone.
    Utils::showTextHudString("分享成功");
    auto shown = showing(*window);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->labelText(), "分享成功");
    EXPECT_EQ(shown[0]->mode(), ui::ProgressHUDMode::Text);
    EXPECT_EQ(shown[0]->frame(), window->bounds());
    loop.advance(0.59);
    EXPECT_EQ(showing(*window).size(), 1u);
    loop.advance(0.02);
    EXPECT_TRUE(showing(*window).empty());
    EXPECT_EQ(showing(*screen->view()).size(), 1u);

    window->setRootViewController(nullptr);
    window.reset();
    ASSERT_EQ(ui::Window::keyWindow(), nullptr);
    // With no key window the call has nothing to show on and must return without a crash.
    Utils::showTextHudString("分享失败"); // nothing to show it on, and no crash
    loop.advance(1);
}

TEST_F(NoticesTest, DrawsABaseScreenWithItsProgressNotice) {
    screen->setNavigationTitle("节目预约");
    auto line = std::make_shared<ui::Label>(ui::Rect{15, 20, 345, 30});
    line->setText("中央电视台 CCTV-5 体育频道");
    screen->view()->addSubview(line);
    screen->showProgressHud();
    loop.advance(1);
    auto file = renderToFile(*window, "base_screen_progress_notice");
    auto picture = ui::Image::fromFile(file.string(), 2);
    ASSERT_NE(picture, nullptr);
    // The notice's dark box sits in the middle of the screen's view, the grey background around it.
    auto centre = picture->pixelAt(375, 2 * (64 + 603 / 2));
    EXPECT_LT(centre.r, 0.3);
    auto corner = picture->pixelAt(20, 1300);
    EXPECT_NEAR(corner.r, 240 / 255.0, 0.02);
}

} // namespace
