/*
 * Tests OrvHeaderRefresh, the pull-to-refresh header, on a 375x500 scroll view holding 2000 points
 * of content. Dragging sets a pulling percent, which the header draws as a clockwise arc on its
 * progress layer over a grey track. Together with the refresh state, that percent also picks the
 * title text. Releasing past the 50-point header enters Refreshing, which fills the ring, adds two
 * spin animations and calls the refresh callback; endRefreshing returns to Idle. arcEnd() reads
 * the arc back from the progress layer's path so that angles can be compared.
 */
#include "WidgetTest.h"

#include "core/ui/OrvHeaderRefresh.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using ui::RefreshState;
constexpr double kPi = std::numbers::pi;

class RefreshHeaderTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        list = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 375, 500});
        list->setContentSize({375, 2000});
        window->addSubview(list);
        // The refresh callback only counts its calls; the tests read the count after advancing the
        // loop.
        header = ui::RefreshComponent::create<OrvHeaderRefresh>([this] { ++refreshes; });
        list->setRefreshHeader(header);
        list->layoutIfNeeded();
    }

    // The end angle of the progress ring's arc; nothing when the ring has no arc.
    std::optional<double> arcEnd() const {
        // Only the last path element is examined, since that is where the ring's arc is expected.
        const auto& elements = header->progressLayer()->path().elements();
        if (elements.empty() || elements.back().kind != ui::Path::Kind::Arc)
            return std::nullopt;
        // Angles are in radians, and -π/2 points to the top of the ring.
        return elements.back().endAngle;
    }

    std::shared_ptr<ui::ScrollView> list;
    std::shared_ptr<OrvHeaderRefresh> header;
    int refreshes = 0;
};

TEST_F(RefreshHeaderTest, IsFiftyPointsHighWithTheRingsAtTheLeftAndTheIdleText) {
    EXPECT_EQ(header->frame(), (ui::Rect{0, -50, 375, 50}));
    EXPECT_EQ(header->headerFreshView()->frame(), (ui::Rect{0, 0, 375, 50}));
    EXPECT_EQ(header->titleLabel()->frame(), (ui::Rect{0, 7, 375, 43}));
    EXPECT_EQ(header->titleLabel()->text(), "下拉刷新");
    EXPECT_EQ(header->titleLabel()->font(), ui::Font::boldSystemFont(14));
    EXPECT_EQ(header->titleLabel()->textColor(), ui::Color::rgb255(90, 90, 90));

    // The ring sits at x = 375 / 6.4 = 58.59375. It is 20 points square, with the track and the
    // progress layer sharing one frame.
    ui::Rect ring{375 / 6.4, 19, 20, 20};
    EXPECT_EQ(header->trackLayer()->frame(), ring);
    EXPECT_EQ(header->progressLayer()->frame(), ring);
    EXPECT_EQ(header->trackLayer()->path(), ui::Path::roundedRect({0, 0, 20, 20}, 10));
    EXPECT_EQ(header->trackLayer()->strokeColor(), ui::Color::rgb255(239, 239, 239));
    EXPECT_EQ(header->progressLayer()->strokeColor(), ui::Color::fromHex("#2f90e6"));
    EXPECT_EQ(header->progressLayer()->lineCap(), ui::LineCap::Round);
    EXPECT_EQ(header->progressLayer()->lineWidth(), 1.5);
    EXPECT_TRUE(header->progressLayer()->path().isEmpty()) << "no ring before the first pull";
    const auto& sublayers = header->headerFreshView()->layer()->sublayers();
    ASSERT_EQ(sublayers.size(), 2u);
    EXPECT_EQ(sublayers[1], header->progressLayer()) << "progress drawn over the track";
}

TEST_F(RefreshHeaderTest, TheTextAndTheRingFollowThePullThroughARefresh) {
    list->beginDragging();
    list->dragBy({0, 25}); // the content follows half the finger: 12.5 points, a quarter of the header
    EXPECT_EQ(header->state(), RefreshState::Idle);
    ASSERT_TRUE(arcEnd());
    // The arc's end is -π/2 + 2π·percent. A 12.5-point pull on a 50-point header is 0.25, so the
    // end is -π/2 + π/2 = 0.
    EXPECT_NEAR(*arcEnd(), 0, 1e-6) << "a quarter ring from the top";
    EXPECT_NEAR(header->progressLayer()->path().elements().back().startAngle, -kPi / 2, 1e-9);
    EXPECT_TRUE(header->progressLayer()->path().elements().back().clockwise);

    // Together the drags give 61 points of finger, so the content moves about 49 points. That is
    // 0.98 of the header, clamped to 0.95, so the end is -π/2 + 1.9π = 1.4π.
    list->dragBy({0, 98}); // 49 points: almost the whole header, still short of it
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(header->titleLabel()->text(), "下拉刷新");
    EXPECT_NEAR(*arcEnd(), 1.4 * kPi, 1e-9) << "the ring stops at 95 %";

    // 60 points exceeds the 50-point header, which moves the state to Pulling. No spin animation
    // is added before release.
    list->dragBy({0, 120}); // 60 points: past the header
    EXPECT_EQ(header->state(), RefreshState::Pulling);
    EXPECT_EQ(header->titleLabel()->text(), "松开即刷新");
    EXPECT_TRUE(header->progressLayer()->animations().empty());

    list->endDragging({});
    EXPECT_EQ(header->state(), RefreshState::Refreshing);
    EXPECT_EQ(header->titleLabel()->text(), "加载中...");
    // While refreshing, the progress path becomes the full rounded rect, identical to the track;
    // the stroke animations then sweep along it.
    EXPECT_EQ(header->progressLayer()->path(), ui::Path::roundedRect({0, 0, 20, 20}, 10));
    auto spin = header->progressLayer()->animations();
    ASSERT_EQ(spin.size(), 2u);
    // The first animation is a 1.2-second group that moves strokeStart from -1 to 1 and strokeEnd
    // from 0 to 1, forever. The second turns the layer half a circle every 4.8 seconds.
    const ui::Animation& stroke = *spin[0];
    ASSERT_TRUE(stroke.isGroup());
    EXPECT_EQ(stroke.duration, 1.2);
    EXPECT_TRUE(stroke.repeatsForever());
    EXPECT_EQ(stroke.fillMode, ui::FillMode::Both);
    EXPECT_FALSE(stroke.removedOnCompletion);
    ASSERT_EQ(stroke.animations.size(), 2u);
    EXPECT_EQ(stroke.animations[0].keyPath, "strokeStart");
    EXPECT_EQ(ui::animationNumber(stroke.animations[0].fromValue), -1);
    EXPECT_EQ(ui::animationNumber(stroke.animations[0].toValue), 1);
    EXPECT_EQ(stroke.animations[1].keyPath, "strokeEnd");
    EXPECT_EQ(ui::animationNumber(stroke.animations[1].fromValue), 0);
    EXPECT_EQ(ui::animationNumber(stroke.animations[1].toValue), 1);
    const ui::Animation& turn = *spin[1];
    EXPECT_EQ(turn.keyPath, "transform.rotation");
    EXPECT_EQ(ui::animationNumber(turn.fromValue), 0);
    EXPECT_DOUBLE_EQ(ui::animationNumber(turn.toValue), kPi);
    EXPECT_EQ(turn.duration, 4.8);
    EXPECT_TRUE(turn.repeatsForever());

    loop.advance(1);
    EXPECT_EQ(refreshes, 1);

    header->endRefreshing();
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(header->titleLabel()->text(), "下拉刷新");
    EXPECT_TRUE(header->progressLayer()->animations().empty()) << "the spin stops";
    loop.advance(1);
    // After ending, the ring is cleared to a zero-length path within a second.
    EXPECT_EQ(header->progressLayer()->path().length(), 0) << "the list at rest shows no ring";
}

TEST_F(RefreshHeaderTest, TheRingGrowsClockwiseWithThePullAndNeverCloses) {
    struct Case {
        double percent;
        std::optional<double> end; // nothing: no visible arc
    };
    // 0.0 still yields an Arc element, one whose start equals its end. Values of 0.951 and 3.0
    // clamp to 0.95, which keeps the ring from closing.
    const Case cases[] = {
        {0.0, -kPi / 2}, {0.25, 0.0}, {0.5, kPi / 2}, {0.95, 1.4 * kPi}, {0.951, 1.4 * kPi}, {3.0, 1.4 * kPi},
    };
    for (const Case& c : cases) {
        header->setPullingPercent(c.percent);
        ASSERT_TRUE(arcEnd()) << c.percent;
        EXPECT_NEAR(*arcEnd(), *c.end, 1e-6) << c.percent;
    }
    header->setPullingPercent(0);
    // Length 0 confirms that the arc at percent 0 draws nothing, even though the element exists.
    EXPECT_EQ(header->progressLayer()->path().length(), 0) << "no pull draws nothing";
}

TEST_F(RefreshHeaderTest, SettingTheSameStateTwiceChangesItOnce) {
    header->setState(RefreshState::Refreshing);
    header->setState(RefreshState::Refreshing);
    // A repeated state does not add a second spin, and the refresh callback is called only once.
    EXPECT_EQ(header->progressLayer()->animations().size(), 2u) << "one spin, not two";
    loop.advance(1);
    EXPECT_EQ(refreshes, 1);
}

} // namespace
