/*
 * Drives the rating prompt through its thresholds using a clock the test sets by hand. SetUp asks
 * for five days, two uses, no significant-event threshold (-1) and a two-day gap before reminding.
 * The tests call appLaunched and userDidSignificantEvent and tap the alert's buttons to check when
 * the prompt shows and what each answer does afterwards.
 */
#include "SvcFixture.h"

#include "platform/device/Device.h"
#include "platform/svc/RatingPrompt.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

namespace {

using svc::RatingPrompt;

class RatingTest : public SvcTest {
protected:
    void SetUp() override {
        SvcTest::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        prompt.reset();
        prompt.setAppId("1234");
        prompt.setDaysUntilPrompt(5);
        prompt.setUsesUntilPrompt(2);
        prompt.setSignificantEventsUntilPrompt(-1);
        prompt.setTimeBeforeReminding(2);
    }
    void TearDown() override {
        prompt.reset();
        SvcTest::TearDown();
    }
    // Moves the fixture clock forward by n days of 86400 s each.
    void days(double n) { clock->set(clock->now() + n * 86400); }
    std::shared_ptr<ui::Window> window;
    RatingPrompt& prompt = RatingPrompt::shared();
};

TEST_F(RatingTest, ThePromptWaitsForDaysAndUsesThenRemindsLater) {
    prompt.appLaunched(true);
    prompt.appLaunched(true);
    // Two uses are reached, but no days have passed against the five required.
    EXPECT_FALSE(prompt.isShowingPrompt()); // two uses, but the same day
    days(5);
    // Passing false says the prompt may not show now, so it stays hidden even though every
    // threshold is met.
    prompt.appLaunched(false);
    EXPECT_FALSE(prompt.isShowingPrompt()); // not allowed to show now
    prompt.appLaunched(true);
    ASSERT_TRUE(prompt.isShowingPrompt());
    auto alert = ui::AlertView::visibleAlerts().back();
    ASSERT_EQ(alert->buttonCount(), 3u);
    // Button 1 is remind-later. The alert goes away only once the loop runs.
    alert->tapButton(1); // remind me later
    loop.advance(1);
    EXPECT_FALSE(prompt.isShowingPrompt());

    days(1);
    prompt.appLaunched(true);
    // One day after reminding is short of the two-day gap. On the second day the prompt shows
    // again.
    EXPECT_FALSE(prompt.isShowingPrompt());
    days(1);
    prompt.appLaunched(true);
    ASSERT_TRUE(prompt.isShowingPrompt());
    // Button 0 rates, which opens the review address built from app id 1234.
    ui::AlertView::visibleAlerts().back()->tapButton(0); // rate
    loop.advance(1);
    ASSERT_EQ(svc::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(svc::Application::shared().openedURLs()[0], "https://store.ombratv.example/app/1234/review");
    days(30);
    prompt.appLaunched(true);
    EXPECT_FALSE(prompt.isShowingPrompt()); // rated: never again for this version

    auto bundle = device::Device::bundle();
    bundle.shortVersion = "1.3.0";
    device::Device::setBundle(bundle);
    prompt.appLaunched(true);
    // A new bundle version resets the counters, so this launch counts as the first use.
    EXPECT_EQ(prompt.useCount(), 1); // a new version counts again
}

TEST_F(RatingTest, SignificantEventsCountWhenAskedForAndDecliningEndsIt) {
    prompt.setSignificantEventsUntilPrompt(2);
    prompt.appLaunched(true);
    prompt.appLaunched(true);
    days(6);
    prompt.appLaunched(true);
    EXPECT_FALSE(prompt.isShowingPrompt());
    // With a threshold of 2, the second significant event shows the prompt without another launch.
    prompt.userDidSignificantEvent(true);
    prompt.userDidSignificantEvent(true);
    ASSERT_TRUE(prompt.isShowingPrompt());
    // Button 2 declines. After that no later launch prompts and no address is opened.
    ui::AlertView::visibleAlerts().back()->tapButton(2);
    loop.advance(1);
    days(10);
    prompt.appLaunched(true);
    EXPECT_FALSE(prompt.isShowingPrompt());
    EXPECT_TRUE(svc::Application::shared().openedURLs().empty());
}

} // namespace
