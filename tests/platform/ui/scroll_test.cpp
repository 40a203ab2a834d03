#include "UiFixture.h"

#include "platform/ui/Label.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace {

using ui::Point;
using ui::RefreshState;
using ui::ScrollView;

// Writes the delegate calls down; repeated did-scroll calls count as one entry.
class ScrollLog : public ui::ScrollViewDelegate {
public:
    explicit ScrollLog(std::vector<std::string>* log) : log(log) {}
    void add(const std::string& s) {
        if (s == "scroll" && !log->empty() && log->back() == "scroll")
            return;
        log->push_back(s);
    }
    void scrollViewDidScroll(ScrollView&) override { add("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { add("willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView&, Point, Point& target) override {
        add("willEndDragging");
        lastTarget = target;
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        add(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { add("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { add("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("didEndScrollingAnimation"); }
    std::vector<std::string>* log;
    Point lastTarget;
};

class ScrollTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        scroll = std::make_shared<ScrollView>(ui::Rect{0, 0, 300, 400});
        scroll->setContentSize({300, 2000});
        delegate = std::make_shared<ScrollLog>(&log);
        scroll->setDelegate(delegate);
        window->addSubview(scroll);
    }
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ScrollLog> delegate;
};

TEST_F(ScrollTest, AFlickRunsTheDelegateInPlatformOrderAndGlidesOnTheClock) {
    scroll->simulateDrag({0, -100}, {0, -1000});
    EXPECT_EQ(scroll->contentOffset().y, 100);
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_EQ(take(), (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging",
                                                "didEndDragging(decelerate)", "willBeginDecelerating"}));
    EXPECT_EQ(delegate->lastTarget, (Point{0, 400})); // 0.3 s of the release speed
    loop.advance(ScrollView::kAnimationDuration + 0.05);
    EXPECT_EQ(take(), (std::vector<std::string>{"scroll", "didEndDecelerating"}));
    EXPECT_EQ(scroll->contentOffset().y, 400);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollTest, AStillReleaseInsideTheContentDoesNotDecelerateButPastTheEdgeItBouncesBack) {
    scroll->simulateDrag({0, -50});
    EXPECT_EQ(take(), (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging"}));
    EXPECT_EQ(scroll->contentOffset().y, 50);

    scroll->setContentOffset({0, 0});
    take();
    scroll->simulateDrag({0, 100}); // past the top: the content follows half the finger
    EXPECT_EQ(scroll->contentOffset().y, -50);
    EXPECT_EQ(take().back(), "willBeginDecelerating");
    loop.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(take().back(), "didEndDecelerating");
}

TEST_F(ScrollTest, AnimatedOffsetsEndWithTheScrollingAnimationCallback) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    loop.advance(ScrollView::kAnimationDuration + 0.05);
    EXPECT_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(take(), (std::vector<std::string>{"scroll", "didEndScrollingAnimation"}));

    scroll->scrollRectToVisible({0, 1900, 300, 100}, false);
    EXPECT_EQ(scroll->contentOffset().y, 1600);
    scroll->setContentOffset({0, 0}, true);
    scroll->simulateDrag({0, -10}); // a finger stops the animation; no end callback follows
    loop.advance(1);
    auto calls = take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "didEndScrollingAnimation"), 0);
}

TEST_F(ScrollTest, PagingSettlesOnAPage) {
    auto pager = std::make_shared<ScrollView>(ui::Rect{0, 0, 320, 200});
    pager->setPagingEnabled(true);
    pager->setContentSize({960, 200});
    pager->setContentOffset({320, 0});
    struct Case {
        double drag, velocity, expected;
    };
    const Case cases[] = {
        {-100, 0, 320},   // short and slow: back to the page it left
        {-200, 0, 640},   // past the middle: the next page
        {-40, -600, 640}, // a flick turns a page
        {40, 600, 0},     // the other way
    };
    for (const auto& c : cases) {
        pager->setContentOffset({320, 0});
        pager->simulateDrag({c.drag, 0}, {c.velocity, 0});
        loop.advance(1);
        EXPECT_EQ(pager->contentOffset().x, c.expected) << c.drag << " " << c.velocity;
    }
}

// A header that records what the component tells it.
class TestHeader : public ui::RefreshHeader {
public:
    void setState(RefreshState s) override {
        ui::RefreshHeader::setState(s);
        states.push_back(int(s));
    }
    std::vector<int> states;
};

TEST_F(ScrollTest, PullingTheHeaderPastItsHeightRefreshesOnRelease) {
    int refreshed = 0;
    auto header = ui::RefreshComponent::create<TestHeader>([&] { ++refreshed; });
    scroll->setRefreshHeader(header);
    EXPECT_EQ(header->frame(), (ui::Rect{0, -54, 300, 54}));

    scroll->simulateDrag({0, 60}); // 30 points of pull: not far enough
    loop.advance(1);
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(header->state(), RefreshState::Idle);

    scroll->beginDragging();
    scroll->dragBy({0, 120}); // 60 points of pull
    EXPECT_EQ(header->state(), RefreshState::Pulling);
    EXPECT_GT(header->pullingPercent(), 1.0);
    scroll->endDragging({});
    EXPECT_EQ(header->state(), RefreshState::Refreshing);
    EXPECT_EQ(scroll->contentInset().top, 54);
    loop.advance(1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(scroll->contentOffset().y, -54); // rests with the header in view

    header->endRefreshing();
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(header->states, (std::vector<int>{2, 3, 1}));
}

TEST_F(ScrollTest, AHeaderStartedInCodeRunsItsCallbackOnceOnTheClock) {
    int refreshed = 0;
    auto header = ui::RefreshComponent::create<TestHeader>([&] { ++refreshed; });
    header->beginRefreshing(); // before it has a scroll view: it waits
    EXPECT_EQ(header->state(), RefreshState::WillRefresh);
    scroll->setRefreshHeader(header);
    EXPECT_EQ(header->state(), RefreshState::Refreshing);
    EXPECT_EQ(scroll->contentOffset().y, -54);
    header->beginRefreshing(); // already refreshing
    EXPECT_EQ(refreshed, 0);   // never inside the call
    loop.advance(ui::RefreshComponent::kFastAnimationDuration);
    EXPECT_EQ(refreshed, 1);

    header->endRefreshing();
    header->beginRefreshing();
    header->endRefreshing(); // ended before its callback: none runs
    loop.advance(1);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(ScrollTest, TheFooterLoadsMoreOnArrivingAtTheEndOrOnAPullThereAndNotWhileHidden) {
    int loads = 0;
    auto footer = ui::RefreshComponent::create<ui::RefreshAutoFooter>([&] { ++loads; });
    footer->setHidden(true);
    scroll->setRefreshFooter(footer);
    scroll->setContentOffset({0, 1600}); // at the end, but hidden
    loop.runUntilIdle();
    EXPECT_EQ(loads, 0);

    scroll->setContentOffset({0, 0});
    footer->setHidden(false);
    scroll->simulateDrag({0, -1700}); // to the end and past it
    loop.advance(1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(scroll->contentInset().bottom, 44);
    EXPECT_EQ(footer->state(), RefreshState::Refreshing);
    EXPECT_TRUE(footer->loadingView()->isAnimating());
    EXPECT_EQ(footer->stateLabel()->text(), "正在加载...");
    scroll->simulateDrag({0, -20}); // still refreshing: nothing more
    loop.advance(1);
    EXPECT_EQ(loads, 1);

    // The page failed; the list rests at its end, and nothing more is asked for until a finger pulls there.
    footer->endRefreshing();
    ASSERT_EQ(scroll->contentOffset().y, scroll->maxContentOffset().y);
    loop.advance(1);
    EXPECT_EQ(loads, 1);
    scroll->simulateDrag({0, -30}); // a pull up at the end asks for the page again
    loop.advance(1);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(footer->state(), RefreshState::Refreshing);
    footer->endRefreshing();       // failed again
    scroll->simulateDrag({0, 60}); // a drag down, away from the end, asks for nothing
    loop.advance(1);
    EXPECT_EQ(loads, 2);

    scroll->setContentSize({300, 3000}); // the next page arrived
    EXPECT_EQ(footer->frame().y(), 3000);
    scroll->setContentOffset({0, 2644});
    loop.runUntilIdle();
    EXPECT_EQ(loads, 3);

    footer->endRefreshingWithNoMoreData();
    EXPECT_FALSE(footer->loadingView()->isAnimating());
    EXPECT_EQ(footer->stateLabel()->text(), "没有更多了");
    scroll->setContentOffset({0, 0});
    scroll->setContentOffset({0, 2644});
    scroll->simulateDrag({0, -30});
    loop.advance(1);
    EXPECT_EQ(loads, 3);
}

TEST_F(ScrollTest, OneDragAsksTheFooterOnceAndOnlyADragThatBeganAtTheEndAsksOnRelease) {
    int loads = 0;
    auto footer = ui::RefreshComponent::create<ui::RefreshAutoFooter>([&] { ++loads; });
    scroll->setRefreshFooter(footer);

    // The drag arrives at the end and asks; the page fails before the finger lifts, and the release asks nothing.
    scroll->beginDragging();
    scroll->dragBy({0, -1700});
    loop.advance(1);
    EXPECT_EQ(loads, 1);
    footer->endRefreshing();
    scroll->endDragging({});
    loop.advance(1);
    EXPECT_EQ(loads, 1);

    // The next pull at the end, with no scrolling away first, asks again.
    scroll->simulateDrag({0, -30});
    loop.advance(1);
    EXPECT_EQ(loads, 2);
    footer->endRefreshing();

    // A drag that began at the end, left it and came back asks on its arrival and not again on release.
    scroll->beginDragging();
    scroll->dragBy({0, 300});
    scroll->dragBy({0, -20});
    loop.advance(1);
    EXPECT_EQ(loads, 3);
    footer->endRefreshing();
    scroll->endDragging({});
    loop.advance(1);
    EXPECT_EQ(loads, 3);

    // A drag that began away from the end and reached it while a page was on its way asks nothing on release,
    // even when that page failed meanwhile.
    scroll->setContentOffset({0, 0});
    footer->beginRefreshing();
    loop.advance(1);
    EXPECT_EQ(loads, 4);
    scroll->beginDragging();
    scroll->dragBy({0, -1700});
    footer->endRefreshing();
    scroll->endDragging({});
    loop.advance(1);
    EXPECT_EQ(loads, 4);
    scroll->simulateDrag({0, -30}); // the pull that follows, from the end, does
    loop.advance(1);
    EXPECT_EQ(loads, 5);
}

TEST_F(ScrollTest, ComponentsKeptByAScreenLetGoOfAListThatIsReplacedOrFreed) {
    // A screen keeps its header and footer; the list's reply ends refreshing after the list may be gone.
    auto header = ui::RefreshComponent::create<TestHeader>([] {});
    auto footer = ui::RefreshComponent::create<ui::RefreshAutoFooter>([] {});
    auto list = std::make_shared<ScrollView>(ui::Rect{0, 0, 300, 400});
    list->setContentSize({300, 200});
    list->setRefreshHeader(header);
    list->setRefreshFooter(footer);
    window->addSubview(list);
    header->beginRefreshing();
    footer->beginRefreshing();
    ASSERT_EQ(header->scrollView(), list.get());

    // Replaced: the old header no longer moves the list's insets.
    auto next = ui::RefreshComponent::create<TestHeader>([] {});
    list->setRefreshHeader(next);
    EXPECT_EQ(header->scrollView(), nullptr);
    double top = list->contentInset().top;
    header->endRefreshing();
    EXPECT_EQ(list->contentInset().top, top);

    // Freed: ending, laying out and scrolling calls reach nothing.
    next->beginRefreshing();
    list->removeFromSuperview();
    list.reset();
    for (auto& component : std::vector<std::shared_ptr<ui::RefreshComponent>>{next, footer}) {
        EXPECT_EQ(component->scrollView(), nullptr);
        component->endRefreshing();
        component->placeSubviews();
        component->scrollViewContentOffsetDidChange();
        component->scrollViewContentSizeDidChange();
        component->scrollViewPanStateDidChange();
        EXPECT_EQ(component->state(), RefreshState::Idle);
    }
    loop.advance(1);
}

} // namespace
