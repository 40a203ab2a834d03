/*
 * Tests transient notices: progress HUDs, alerts with typed buttons, alerts that report a button
 * index, and pop-ups over a dimming mask. Each test draws on a full-window screen view added in
 * SetUp and moves time only through loop.advance, so fades and delayed hides are checked exactly
 * at their bounds. Customizers, pop-ups and alerts are reached through static calls, so TearDown
 * resets the indicator customizer and closes every pop-up and every visible alert before the base
 * fixture tears down.
 */
#include "UiFixture.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexedAlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using ui::ProgressHUD;

class NoticeTest : public UiTest {
protected:
    // The screen covers the window's bounds, so HUDs attach to it and a hit test where nothing
    // else sits lands on it.
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<ui::View>(window->bounds());
        window->addSubview(screen);
    }
    void TearDown() override {
        // Clears the customizer so a later test gets the default indicator.
        ProgressHUD::setIndicatorCustomizer(nullptr);
        ui::Popup::dismissAllPopups();
        for (auto& a : ui::AlertView::visibleAlerts())
            a->dismiss(false);
        UiTest::TearDown();
    }
    // Counts direct subviews that are HUDs, including any still fading out.
    size_t hudsOn(const ui::View& v) const {
        size_t n = 0;
        for (auto& s : v.subviews())
            if (std::dynamic_pointer_cast<ProgressHUD>(s))
                ++n;
        return n;
    }
    std::shared_ptr<ui::View> screen;
};

TEST_F(NoticeTest, AProgressNoticeReplacedByATextNoticeThatHidesOnTheClock) {
    // true asks for an animated show; a new HUD starts in indeterminate mode with an indicator.
    auto progress = ProgressHUD::showHUDAddedTo(screen, true);
    EXPECT_EQ(progress->mode(), ui::ProgressHUDMode::Indeterminate);
    ASSERT_TRUE(progress->indicator());
    EXPECT_EQ(ProgressHUD::HUDForView(screen.get()), progress);

    // Showing the progress notice again: the old one goes, one notice remains.
    ProgressHUD::hideHUDForView(screen.get(), true);
    auto second = ProgressHUD::showHUDAddedTo(screen, true);
    // After the animated hide and the new show, one fade length is enough for the old HUD to
    // leave.
    loop.advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(hudsOn(*screen), 1u);

    // Hiding without animation removes it at once, so none is left.
    ProgressHUD::hideHUDForView(screen.get(), false);
    EXPECT_EQ(hudsOn(*screen), 0u);
    // A text-only notice that hides itself after 0.6 seconds.
    auto text = ProgressHUD::showText(screen, "网络连接失败", 0.6);
    EXPECT_EQ(text->indicator(), nullptr);
    EXPECT_EQ(text->label()->text(), "网络连接失败");
    // Still showing just before the delay runs out.
    loop.advance(0.59);
    EXPECT_TRUE(text->isShowing());
    loop.advance(0.01); // hidden at 0.6 s, gone once the fade has run
    EXPECT_FALSE(text->isShowing());
    // It has stopped showing but is still a subview while it fades out.
    EXPECT_EQ(hudsOn(*screen), 1u);
    loop.advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(hudsOn(*screen), 0u);
}

TEST_F(NoticeTest, ADelayedHideNeverReachesANoticeThatIsGone) {
    bool completed = false;
    {
        // Not animated; the block's end drops the local pointer.
        auto hud = ProgressHUD::showHUDAddedTo(screen, false);
        hud->completionBlock = [&] { completed = true; };
        // An animated hide due in one second.
        hud->hide(true, 1.0);
        // Taken out of the view before the hide comes due.
        hud->removeFromSuperview();
    }
    loop.advance(2);
    EXPECT_FALSE(completed);
    // Two seconds on, the completion has not run and no timer is left waiting on the loop.
    EXPECT_EQ(rt::MainLoop::instance().pendingTimerCount(), 0u);
}

TEST_F(NoticeTest, TheApplicationCanSupplyItsOwnIndicator) {
    int made = 0;
    // Declines any mode but indeterminate by returning false. Tag 77 marks its own spinner, so a
    // later call keeps that spinner rather than making another.
    ProgressHUD::setIndicatorCustomizer([&](ProgressHUD& hud) {
        if (hud.mode() != ui::ProgressHUDMode::Indeterminate)
            return false;
        if (hud.indicator() && hud.indicator()->tag() == 77)
            return true; // keep the running one
        auto spinner = std::make_shared<ui::View>(ui::Rect{0, 0, 50, 50});
        spinner->setTag(77);
        hud.setIndicator(spinner);
        ++made;
        return true;
    });
    auto hud = ProgressHUD::showHUDAddedTo(screen, false);
    // The HUD's show and this mode change may both reach the customizer, but only one spinner is
    // ever made.
    hud->setMode(ui::ProgressHUDMode::Indeterminate);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(hud->indicator()->tag(), 77);
    hud->setMode(ui::ProgressHUDMode::Text);
    // Text mode shows no indicator, even with the customizer set.
    EXPECT_EQ(hud->indicator(), nullptr);
    hud->setMargin(12);
    hud->setLabelText("加载中");
    hud->layoutIfNeeded();
    // The box is the label plus the margin above and below: label height + 2 * 12.
    EXPECT_EQ(hud->boxFrame().height(), hud->label()->frame().height() + 24);
}

TEST_F(NoticeTest, TypedAlertButtonsCloseUnlessTheirHandlerKeepsTheAlert) {
    auto alert = ui::AlertView::create("软件更新提示", "新版本");
    alert->transitionStyle = ui::AlertTransitionStyle::DropDown;
    alert->backgroundStyle = ui::AlertBackgroundStyle::Solid;
    int downloads = 0;
    bool forced = true;
    // A plain button with no handler.
    alert->addButton("取消", ui::AlertButtonType::Default);
    // Counts downloads and closes without animation only when the update is not forced.
    alert->addButton("下载更新", ui::AlertButtonType::Destructive, [&](ui::AlertView& a) {
        ++downloads;
        if (!forced)
            a.dismiss(false);
    });
    ASSERT_TRUE(alert->show());
    // A second show on an alert already up returns false.
    EXPECT_FALSE(alert->show()); // already up
    loop.advance(ui::AlertView::kAnimationDuration);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);

    ui::TouchSimulator finger(window);
    // buttonAt(1) is the second button added, "下载更新".
    finger.tap(alert->buttonAt(1));
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(alert->isVisible()); // a forced update stays
    forced = false;
    finger.tap(alert->buttonAt(1));
    // The handler's dismiss(false) took the alert out of the view at once.
    EXPECT_FALSE(alert->isVisible()); // closed without animation
    EXPECT_EQ(alert->superview(), nullptr);

    auto plain = ui::AlertView::create("预约提示", "即将播放");
    plain->addButton("我知道了", ui::AlertButtonType::Destructive);
    plain->show();
    // The button has no handler of its own, and the alert starts closing with animation.
    plain->tapButton(0);
    EXPECT_TRUE(plain->isVisible()); // closing with animation
    loop.advance(ui::AlertView::kAnimationDuration);
    // Once the fade has run, no alert is left up.
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

class IndexRecorder : public ui::IndexedAlertViewDelegate {
public:
    // Records each index it is told about, in order.
    void didDismissWithButtonIndex(ui::IndexedAlertView&, int index) override { indexes.push_back(index); }
    std::vector<int> indexes;
};

TEST_F(NoticeTest, PlainAlertsReportTheirButtonIndexAndLiveWhileShown) {
    auto recorder = std::make_shared<IndexRecorder>();
    std::weak_ptr<ui::IndexedAlertView> weak;
    {
        // The cancel title takes index 0 and the one other title index 1, so two buttons in all.
        auto alert = ui::IndexedAlertView::create("", "图片保存成功", recorder, "取消", {"打开"});
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->numberOfButtons(), 2);
        alert->show();
        // Only a weak pointer outlives the block; the alert must be held by its own showing.
        weak = alert;
    }
    ASSERT_FALSE(weak.expired()); // kept by its own showing
    // Taps the index-1 button through the inner alert view.
    weak.lock()->alertView()->tapButton(1);
    loop.advance(1);
    EXPECT_EQ(recorder->indexes, (std::vector<int>{1}));
    // Once dismissed, nothing holds the alert any more.
    EXPECT_TRUE(weak.expired());
}

TEST_F(NoticeTest, PopupsShowOnADimmedMaskAndCloseAsConfigured) {
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 100});
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 200, 50});
    content->addSubview(button);
    // The last two flags are both off, so neither a mask tap nor a content tap closes it, as the
    // taps below check.
    auto popup = ui::Popup::create(content, ui::PopupShowType::GrowIn, ui::PopupDismissType::ShrinkOut,
                                   ui::PopupMaskType::Dimmed, false, false);
    popup->dimmedMaskAlpha = 0.8;
    bool shown = false, dismissed = false;
    popup->didFinishShowingCompletion = [&] { shown = true; };
    popup->didFinishDismissingCompletion = [&] { dismissed = true; };
    ASSERT_TRUE(popup->show());
    EXPECT_EQ(popup->backgroundColor(), ui::Color::black().withAlpha(0.8));
    // The content is centred: (375 - 200) / 2 = 87.5 and (667 - 100) / 2 = 283.5, which means a
    // 375-by-667 window.
    EXPECT_EQ(content->convertRect(content->bounds(), nullptr), (ui::Rect{87.5, 283.5, 200, 100}));
    EXPECT_FALSE(shown);
    loop.advance(ui::Popup::kAnimationDuration);
    EXPECT_TRUE(shown);

    ui::TouchSimulator finger(window);
    finger.tap(ui::Point{10, 10}); // the mask: not set to close
    finger.tap(button);            // the content: not set to close
    loop.advance(1);
    EXPECT_TRUE(popup->isShowing());
    // Closes the pop-up found above the button, without animation.
    ui::Popup::dismissSuperPopupIfAny(*button, false); // the content closes its own pop-up
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(ui::Popup::showingPopups().empty());

    auto closable = ui::Popup::create(std::make_shared<ui::View>(ui::Rect{0, 0, 50, 50}), ui::PopupShowType::FadeIn,
                                      ui::PopupDismissType::FadeOut, ui::PopupMaskType::Clear, true, false);
    closable->show();
    finger.tap(ui::Point{10, 10});
    loop.advance(1);
    EXPECT_FALSE(closable->isShowing());
    auto a = ui::Popup::create(std::make_shared<ui::View>(ui::Rect{0, 0, 50, 50}), ui::PopupShowType::None,
                               ui::PopupDismissType::None, ui::PopupMaskType::None, false, false);
    a->show();
    // Closes the pop-up that has no animation.
    ui::Popup::dismissAllPopups();
    EXPECT_FALSE(a->isShowing());
}

// Closing every pop-up lets each leave its own way, as it came in: it stops counting as up at once, shrinks
// and fades on the clock, then leaves the window. Without animation they all go at once, leaving ones too.
TEST_F(NoticeTest, ClosingEveryPopupAnimatesEachItsOwnWay) {
    // Each pop-up gets its own 200-by-100 content on a dimmed mask, with closing by touch turned
    // off.
    auto make = [](ui::PopupShowType in, ui::PopupDismissType out) {
        return ui::Popup::create(std::make_shared<ui::View>(ui::Rect{0, 0, 200, 100}), in, out,
                                 ui::PopupMaskType::Dimmed, false, false);
    };
    auto shrinking = make(ui::PopupShowType::ShrinkIn, ui::PopupDismissType::ShrinkOut);
    auto fading = make(ui::PopupShowType::FadeIn, ui::PopupDismissType::FadeOut);
    int finished = 0;
    for (auto& p : {shrinking, fading}) {
        // Both completions raise the same counter, so finished counts across the two pop-ups.
        p->didFinishDismissingCompletion = [&] { ++finished; };
        ASSERT_TRUE(p->show());
    }
    loop.advance(ui::Popup::kAnimationDuration);
    ASSERT_EQ(ui::Popup::showingPopups().size(), 2u);

    ui::Popup::dismissAllPopups();
    EXPECT_TRUE(ui::Popup::showingPopups().empty()) << "on their way out";
    // The animations sit on the layer of the box around the content.
    const ui::Layer& box = *shrinking->contentView()->superview()->layer();
    const ui::Animation* shrink = box.animationForKey("transform");
    ASSERT_NE(shrink, nullptr);
    // Shrinking out ends at 0.8 scale over the pop-up animation time.
    EXPECT_EQ(shrink->toValue, ui::AnimationValue(ui::Transform::scale(0.8, 0.8)));
    EXPECT_DOUBLE_EQ(shrink->duration, ui::Popup::kAnimationDuration);
    const ui::Animation* fade = fading->contentView()->superview()->layer()->animationForKey("opacity");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->toValue, ui::AnimationValue(0.0));
    EXPECT_TRUE(shrinking->isShowing() && shrinking->isDismissing());
    EXPECT_EQ(shrinking->superview(), window);
    // Touches pass through a pop-up that is leaving to the screen below it.
    EXPECT_EQ(window->hitTest({10, 10}), screen) << "a leaving pop-up takes no touch";
    // The completions run when the full animation time has passed, not before.
    loop.advance(ui::Popup::kAnimationDuration - 0.01);
    EXPECT_EQ(finished, 0);
    loop.advance(0.01);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(shrinking->superview(), nullptr);
    EXPECT_FALSE(fading->isShowing());

    // At once: one up and one already leaving both go now.
    ASSERT_TRUE(shrinking->show());
    ASSERT_TRUE(fading->show());
    loop.advance(ui::Popup::kAnimationDuration);
    // Fading starts leaving with animation, so one pop-up is up and one is leaving.
    fading->dismiss(true);
    ui::Popup::dismissAllPopups(false);
    // Each completes at once: 2 earlier + 2 now = 4.
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(shrinking->superview(), nullptr);
    EXPECT_EQ(fading->superview(), nullptr);
    // The animation started for fading must not call its completion a second time.
    loop.advance(1);
    EXPECT_EQ(finished, 4) << "each finishes once";
}

TEST_F(NoticeTest, APopupClosesWhenATouchLiftsNotWhileViewsAreTargeted) {
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 100});
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 200, 50});
    int pressed = 0;
    button->addTarget([&](ui::Control&) { ++pressed; }, ui::TouchUpInside);
    content->addSubview(button);
    // Both flags on: a touch on the mask or on the content closes it, once the touch lifts.
    auto popup = ui::Popup::create(content, ui::PopupShowType::None, ui::PopupDismissType::None,
                                   ui::PopupMaskType::Dimmed, true, true);
    ASSERT_TRUE(popup->show());
    ui::TouchSimulator finger(window);

    // Asking what lies under a point changes nothing.
    EXPECT_EQ(window->hitTest({10, 10}), popup);
    EXPECT_EQ(window->hitTest(finger.centreOf(*button)), button);
    EXPECT_TRUE(popup->isShowing());

    // On the mask: down keeps it, a cancelled touch keeps it, the lift closes it.
    finger.down({10, 10});
    EXPECT_TRUE(popup->isShowing());
    // A cancelled touch is not a lift, so the pop-up stays.
    finger.cancel();
    EXPECT_TRUE(popup->isShowing());
    finger.down({10, 10});
    finger.up();
    EXPECT_FALSE(popup->isShowing());

    // On the content: the button still gets its tap, and the pop-up closes with the lift.
    ASSERT_TRUE(popup->show());
    finger.down(finger.centreOf(*button));
    EXPECT_TRUE(popup->isShowing());
    // The button's target runs on the same lift that closes the pop-up.
    finger.up();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(popup->isShowing());

    // Without a mask the touch reaches the view below, which gets its tap too; a pop-up shown later in front
    // is not a background.
    auto below = std::make_shared<ui::Button>(ui::Rect{0, 0, 60, 60});
    int belowPressed = 0;
    below->addTarget([&](ui::Control&) { ++belowPressed; }, ui::TouchUpInside);
    screen->addSubview(below);
    // No mask, closes on a background touch.
    auto open = ui::Popup::create(std::make_shared<ui::View>(ui::Rect{0, 0, 50, 50}), ui::PopupShowType::None,
                                  ui::PopupDismissType::None, ui::PopupMaskType::None, true, false);
    ASSERT_TRUE(open->show());
    // A 300-by-300 content on a dimmed mask, with both close flags off.
    auto front = ui::Popup::create(std::make_shared<ui::View>(ui::Rect{0, 0, 300, 300}), ui::PopupShowType::None,
                                   ui::PopupDismissType::None, ui::PopupMaskType::Dimmed, false, false);
    ASSERT_TRUE(front->show());
    // (187, 333) lies inside front's content, which is centred at 37.5 to 337.5 across and 183.5
    // to 483.5 down.
    finger.tap(ui::Point{187, 333}); // the front pop-up's content
    EXPECT_TRUE(open->isShowing());
    front->dismiss(false);
    // The tap returns the view it landed on, the button below, and that same touch closes the
    // unmasked pop-up.
    EXPECT_EQ(finger.tap(ui::Point{30, 30}), below);
    EXPECT_EQ(belowPressed, 1);
    EXPECT_FALSE(open->isShowing());
    // No gesture recognizer is left on the window once the pop-ups are closed.
    EXPECT_TRUE(window->gestureRecognizers().empty()) << "closed pop-ups stop watching the window";
}

} // namespace
