#include "app/AppDelegate.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class AppDelegateTest : public AppTestEnvironment {};

TEST_F(AppDelegateTest, OneInstanceWhoseCellularFlagStartsOffAtEveryLaunch) {
    AppDelegate& a = AppDelegate::instance();
    EXPECT_EQ(&a, &AppDelegate::instance());
    EXPECT_FALSE(a.showNetworkWarning());
    EXPECT_EQ(a.window(), nullptr);
    a.setShowNetworkWarning(true);
    EXPECT_TRUE(AppDelegate::instance().showNetworkWarning());
    a.resetForLaunch();
    EXPECT_FALSE(a.showNetworkWarning()) << "the answer is never carried into the next launch";
}

} // namespace
