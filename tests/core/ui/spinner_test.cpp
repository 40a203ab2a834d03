/*
 * Tests OrvActivityIndicator, a 50-point spinner whose layer shows one image and turns through a
 * rotation animation stored under kRotationKey. startAnimating adds the turn once and makes the
 * view opaque, and stopAnimating removes it and sets alpha to 0. Leaving the superview removes the
 * turn but leaves alpha as it was.
 */
#include "WidgetTest.h"

#include "core/ui/OrvActivityIndicator.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

class SpinnerTest : public WidgetTest {};

TEST_F(SpinnerTest, NewSpinnerIsStoppedAndShowsTheBlueRing) {
    auto spinner = OrvActivityIndicator::create();
    EXPECT_EQ(spinner->frame(), ui::Rect(0, 0, 50, 50));
    // A stopped spinner is kept fully transparent rather than hidden.
    EXPECT_EQ(spinner->alpha(), 0);
    EXPECT_FALSE(spinner->isAnimating());
    ASSERT_NE(spinner->layer()->contents(), nullptr);
    EXPECT_EQ(spinner->layer()->contents()->name(), "loading_imgBlue");
    EXPECT_TRUE(spinner->layer()->animations().empty());
}

TEST_F(SpinnerTest, TurnsOnceASecondForeverAndStartsOnlyOnce) {
    auto spinner = OrvActivityIndicator::create();
    spinner->startAnimating();
    // A second start while already turning must leave the single animation in place.
    spinner->startAnimating();
    auto& layer = *spinner->layer();
    ASSERT_EQ(layer.animations().size(), 1u) << "a second start must not add a second turn";
    const ui::Animation* turn = layer.animationForKey(OrvActivityIndicator::kRotationKey);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->keyPath, "transform.rotation.z");
    // With no fromValue, each turn begins from the layer's current angle.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(turn->fromValue)) << "each turn starts where the ring stands";
    // The expected 2π is rounded through float, because the stored value is that float widened
    // back to double.
    EXPECT_DOUBLE_EQ(ui::animationNumber(turn->toValue), double(float(2 * std::numbers::pi)));
    EXPECT_EQ(turn->duration, 1.0);
    // Being cumulative, each repeat adds to the previous angle instead of snapping back to zero.
    EXPECT_TRUE(turn->cumulative);
    EXPECT_FALSE(turn->removedOnCompletion);
    EXPECT_TRUE(turn->repeatsForever());
    EXPECT_EQ(spinner->alpha(), 1);

    // Ten seconds is ten turns, and the animation is still present because it repeats forever and
    // is not removed on completion.
    loop.advance(10);
    EXPECT_NE(layer.animationForKey(OrvActivityIndicator::kRotationKey), nullptr) << "still turning";

    spinner->stopAnimating();
    EXPECT_EQ(spinner->alpha(), 0);
    EXPECT_TRUE(layer.animations().empty());
    spinner->startAnimating();
    EXPECT_NE(layer.animationForKey(OrvActivityIndicator::kRotationKey), nullptr) << "a stopped spinner starts again";
}

TEST_F(SpinnerTest, RemovedFromItsSuperviewItStopsTurningButKeepsItsAlpha) {
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto spinner = OrvActivityIndicator::create();
    holder->addSubview(spinner);
    spinner->startAnimating();
    spinner->removeFromSuperview();
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_TRUE(spinner->layer()->animations().empty());
    EXPECT_EQ(spinner->alpha(), 1);
}

} // namespace
