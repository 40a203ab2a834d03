/*
 * Checks the animation model without drawing anything. View::animate sets model values at once and
 * records animations on the view's layer. Explicit Animation objects are added to layers under
 * keys, and Transaction batches implicit animations for layers that sit in a tree. Time comes from
 * a ManualClock at 1000 s. Completions and didStop callbacks come from MainLoop when timers expire
 * or a layer goes away. Each test resets the loop before and after it so timers cannot carry over,
 * and several checks end with no pending timers.
 */
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        loop.reset();
    }
    void TearDown() override {
        loop.reset();
        rt::Clock::install(nullptr);
    }
    rt::MainLoop& loop = rt::MainLoop::instance();
};

TEST_F(AnimationTest, ViewAnimationSetsValuesAtOnceAndCompletesOnTheClock) {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 50});
    std::vector<bool> completions;
    ui::View::animate(
        0.3,
        [&] {
            view->setAlpha(0);
            // The frame grows from 50 to 310 tall, which also moves its centre, so "position" is
            // recorded beside "bounds".
            view->setFrame({0, 0, 100, 310});
        },
        [&](bool finished) { completions.push_back(finished); });

    // The model is there at once; what was animated is on record.
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame(), (ui::Rect{0, 0, 100, 310}));
    const ui::Animation* opacity = view->layer()->animationForKey("opacity");
    ASSERT_NE(opacity, nullptr);
    // fromValue is the alpha from before the block, 1.
    EXPECT_EQ(opacity->fromValue, ui::AnimationValue(1.0));
    EXPECT_EQ(opacity->toValue, ui::AnimationValue(0.0));
    EXPECT_DOUBLE_EQ(opacity->duration, 0.3);
    const ui::Animation* bounds = view->layer()->animationForKey("bounds");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->toValue, ui::AnimationValue(ui::Rect{0, 0, 100, 310}));
    EXPECT_NE(view->layer()->animationForKey("position"), nullptr);

    // 0.29 s is short of the 0.3 s duration. The next 0.02 s passes it, which runs the completion
    // with true and removes the finished animations.
    loop.advance(0.29);
    EXPECT_TRUE(completions.empty());
    loop.advance(0.02);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_TRUE(view->layer()->animationKeys().empty());

    // Outside a block nothing is recorded; a block that changes nothing still completes, from the loop.
    view->setAlpha(1);
    EXPECT_TRUE(view->layer()->animationKeys().empty());
    // A block that changes nothing completes only from the loop, never inside animate.
    ui::View::animate(
        0.5, [] {}, [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(completions.size(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(completions.size(), 2u);
}

TEST_F(AnimationTest, ACompletionRunsOnceNotFinishedWhenItsLayerGoesFirst) {
    std::vector<bool> calls;
    std::vector<bool> stopped;
    auto survivor = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    {
        // This view is released at the end of the scope while its animations are still running.
        auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
        // One block over two views, one of which goes first: the block still ends once, not finished.
        ui::View::animate(
            0.5,
            [&] {
                view->setAlpha(0.5);
                survivor->setAlpha(0.5);
            },
            [&](bool finished) { calls.push_back(finished); });
        // A 4.8 s rotation with a didStop. The forever spin under "spin" never finishes, so only
        // removal can end it.
        auto a = ui::Animation::basic("transform.rotation", 0.0, M_PI, 4.8);
        a.didStop = [&](bool finished) { stopped.push_back(finished); };
        view->layer()->addAnimation(a);
        auto forever = ui::Animation::basic("transform.rotation.z", {}, 6.28, 1.0);
        forever.repeatCount = ui::Animation::kRepeatForever;
        forever.didStop = [&](bool finished) { stopped.push_back(finished); };
        view->layer()->addAnimation(forever, "spin");
        // Told from the loop, never inside the release.
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(stopped.empty());
    loop.runUntilIdle();
    // Each animation on the released layer stops once with false, and both come from the loop.
    EXPECT_EQ(stopped, (std::vector<bool>{false, false}));
    EXPECT_TRUE(calls.empty()); // the survivor's part of the block is still running
    // Past the survivor's 0.5 s the block completes, with false because part of it was cut short.
    loop.advance(10);
    loop.runUntilIdle();
    EXPECT_EQ(calls, std::vector<bool>{false});
    EXPECT_EQ(stopped.size(), 2u);
    // Neither the released layer's animations nor the block leave a timer behind.
    EXPECT_EQ(loop.pendingTimerCount(), 0u);

    // A finished animation kept on the layer has told its end already and is not told again.
    {
        auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
        // Kept on the layer after completion, it tells true at 0.2 s. Releasing the view
        // afterwards adds nothing.
        auto kept = ui::Animation::basic("opacity", 1.0, 0.0, 0.2);
        kept.removedOnCompletion = false;
        kept.didStop = [&](bool finished) { stopped.push_back(finished); };
        view->layer()->addAnimation(kept, "fade");
        loop.advance(0.3);
        EXPECT_EQ(stopped.back(), true);
    }
    loop.runUntilIdle();
    EXPECT_EQ(stopped, (std::vector<bool>{false, false, true}));
}

TEST_F(AnimationTest, ExplicitAnimationsKeepTheirKeysUntilRemoved) {
    auto layer = std::make_shared<ui::ShapeLayer>();
    std::vector<std::string> events;

    // A forever spin: never finishes by itself; removal tells its delegate "not finished" from the loop.
    auto spin = ui::Animation::basic("transform.rotation.z", {}, 6.2831855, 1.0);
    spin.cumulative = true;
    spin.removedOnCompletion = false;
    spin.repeatCount = ui::Animation::kRepeatForever;
    spin.didStop = [&](bool finished) { events.push_back(finished ? "spin finished" : "spin removed"); };
    layer->addAnimation(spin, "rotationAnimation");

    // A group of two stroke animations, kept after it ends.
    auto group = ui::Animation::group(
        {ui::Animation::basic("strokeStart", -1.0, 1.0, 1.2), ui::Animation::basic("strokeEnd", 0.0, 1.0, 1.2)}, 1.2);
    group.removedOnCompletion = false;
    group.fillMode = ui::FillMode::Both;
    group.didStop = [&](bool finished) { events.push_back(finished ? "group finished" : "group removed"); };
    layer->addAnimation(group);
    ASSERT_EQ(layer->animations().size(), 2u);
    EXPECT_TRUE(layer->animations()[1]->isGroup());

    // At 1.3 s the 1.2 s group has ended and reports finished, but it stays on the layer. The spin
    // never finishes by itself.
    loop.advance(1.3);
    EXPECT_EQ(events, std::vector<std::string>{"group finished"});
    EXPECT_EQ(layer->animations().size(), 2u); // kept: not removed on completion

    // Adding under a used key replaces the old one.
    auto again = spin;
    again.didStop = nullptr;
    // Adding under "rotationAnimation" again stops the old spin, which reports "removed" from the
    // loop. The replacement has no didStop.
    layer->addAnimation(again, "rotationAnimation");
    loop.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"group finished", "spin removed"}));

    // Removing the group, which has already reported, and the new spin, which has no callback,
    // adds no events.
    layer->removeAllAnimations();
    loop.runUntilIdle();
    EXPECT_TRUE(layer->animations().empty());
    EXPECT_EQ(events.size(), 2u); // the group had already told its end
}

TEST_F(AnimationTest, TransactionsAnimateLayersInATreeButNotViewsOwnLayers) {
    auto root = std::make_shared<ui::Layer>();
    auto stripe = std::make_shared<ui::Layer>();
    auto loose = std::make_shared<ui::Layer>();
    auto view = std::make_shared<ui::View>();
    root->addSublayer(stripe);
    int done = 0;

    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(0.15);
    ui::Transaction::setTimingFunction(ui::TimingFunction::Linear);
    ui::Transaction::setCompletionBlock([&] { ++done; });
    // Only stripe has a superlayer. loose has none and the view's own layer is left out, so only
    // stripe is animated. Its position is the frame centre: 160 + 160/2 = 240 and 47 + 1/2 = 47.5.
    stripe->setFrame({160, 47, 160, 1});
    loose->setFrame({160, 47, 160, 1});
    view->setFrame({0, 0, 10, 10});
    ui::Transaction::commit();

    const ui::Animation* move = stripe->animationForKey("position");
    ASSERT_NE(move, nullptr);
    EXPECT_DOUBLE_EQ(move->duration, 0.15);
    EXPECT_EQ(move->timing, ui::TimingFunction::Linear);
    EXPECT_EQ(move->toValue, ui::AnimationValue(ui::Point{240, 47.5}));
    EXPECT_TRUE(loose->animationKeys().empty());
    EXPECT_TRUE(view->layer()->animationKeys().empty());
    // 0.2 s passes the 0.15 s duration, so the completion block runs once.
    loop.advance(0.2);
    EXPECT_EQ(done, 1);

    // With actions disabled the change is immediate and unrecorded.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    stripe->setFrame({0, 47, 160, 1});
    ui::Transaction::commit();
    EXPECT_TRUE(stripe->animationKeys().empty());
}

TEST_F(AnimationTest, ImageFramesFollowTheClock) {
    // Three frames over 0.6 s give 0.2 s per frame. At 0.25 s that is frame 1, at 0.45 s frame 2,
    // and at 0.65 s the count wraps back to frame 0.
    std::vector<std::shared_ptr<ui::Image>> frames = {ui::Image::solid(ui::Color::red(), {2, 2}),
                                                      ui::Image::solid(ui::Color::green(), {2, 2}),
                                                      ui::Image::solid(ui::Color::blue(), {2, 2})};
    auto view = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 125, 63});
    view->setAnimationImages(frames);
    view->setAnimationDuration(0.6);
    EXPECT_EQ(view->displayedImage(), nullptr); // not animating: nothing shown
    view->startAnimating();
    EXPECT_EQ(view->displayedImage(), frames[0]);
    loop.advance(0.25);
    EXPECT_EQ(view->displayedImage(), frames[1]);
    loop.advance(0.2);
    EXPECT_EQ(view->displayedImage(), frames[2]);
    loop.advance(0.2);
    EXPECT_EQ(view->displayedImage(), frames[0]);
    view->stopAnimating();
    EXPECT_EQ(view->displayedImage(), nullptr);
    // Releasing the view after stopping leaves no timer behind.
    view.reset();
    loop.advance(1);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

} // namespace
