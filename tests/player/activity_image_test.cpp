/*
 * Checks the three-frame loading animation on the manual clock: it shows nothing until started,
 * then the frame for the elapsed time within a repeating 0.6 s cycle, and nothing again once
 * stopped.
 */
#include "player/OrvActivityImage.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class OrvActivityImageTest : public AppTestEnvironment {};

TEST_F(OrvActivityImageTest, CyclesThreePicturesEveryPointSixSecondsAndShowsNothingWhenStopped) {
    auto loading = OrvActivityImage::create();
    ASSERT_EQ(loading->animationImages().size(), 3u);
    EXPECT_EQ(loading->animationImages()[0]->name(), "activityImage_1");
    EXPECT_EQ(loading->animationImages()[1]->name(), "activityImage_2");
    EXPECT_EQ(loading->animationImages()[2]->name(), "activityImage_3");
    EXPECT_EQ(loading->animationDuration(), 0.6);
    EXPECT_EQ(loading->animationRepeatCount(), 0) << "repeats while it animates";
    EXPECT_EQ(loading->displayedImage(), nullptr);

    loading->startAnimating();
    EXPECT_EQ(loading->displayedImage(), loading->animationImages()[0]);
    // Each of the three pictures lasts 0.6 / 3 = 0.2 s, so 0.25 s in falls in the second one.
    loop.advance(0.25);
    EXPECT_EQ(loading->displayedImage(), loading->animationImages()[1]);
    // At 0.85 s the cycle has wrapped once: 0.85 − 0.6 = 0.25 s, which is again the second
    // picture.
    loop.advance(0.6);
    EXPECT_EQ(loading->displayedImage(), loading->animationImages()[1]) << "the cycle repeats";
    loading->stopAnimating();
    EXPECT_EQ(loading->displayedImage(), nullptr);
}

} // namespace
