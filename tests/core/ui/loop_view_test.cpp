/*
 * Tests the looping banner carousel by driving a real WixLoopView with the simulated loop clock
 * and scroll-view drags. Banners acts as the delegate: it supplies the item count and a tagged
 * page view per index, counts how often each index is built, and records taps. The fixture builds
 * the carousel in the test window, reads its scroll view's pages back as item indices through
 * their tags, and finds the page under the viewport's centre. With one or more items the carousel
 * keeps three pages: the current item in the middle and its neighbours, wrapping modulo the count,
 * on either side. After each move it re-centres, and it re-arms a 4 s timer when a move settles,
 * on a layout pass, and on a return to a window.
 */
#include "WidgetTest.h"

#include "core/ui/WixLoopView.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// The carousel's frame size; a page is kWidth wide, so a content offset x of kWidth shows the
// middle page.
constexpr double kWidth = 375;
constexpr double kHeight = 150;

// The owner of the carousel: banners of distinct colours with their index written on them.
class Banners : public WixLoopViewDelegate {
public:
    // count is returned unchanged as the carousel's item count, so zero and one are passed
    // straight through to test the degenerate cases.
    explicit Banners(int64_t count) : count(count) {}

    int64_t countOfImageForWixLoopView(WixLoopView&) override { return count; }
    std::shared_ptr<ui::View> viewForWixLoopView(WixLoopView&, int64_t index) override {
        // made counts how often each index's view is built: tests expect 1 per item while three
        // items rotate, and more than 1 once a long ring has passed an item.
        ++made[index];
        static const ui::Color colours[] = {ui::Color::fromHex("#2f90e6"), ui::Color::fromHex("#e6702f"),
                                            ui::Color::fromHex("#3fae5a"), ui::Color::fromHex("#8e44ad"),
                                            ui::Color::fromHex("#c0392b")};
        auto view = std::make_shared<ui::View>();
        // Colours repeat every five items, so the tag, not the colour, is what identifies an item.
        view->setBackgroundColor(colours[index % 5]);
        // Tag 100 + index is reversed by pages() and the tests by subtracting 100; item 0 carries
        // tag 100.
        view->setTag(int(100 + index));
        // A 40-high label at y 55 on a 150-high page is centred, since 55 + 20 = 75.
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 55, kWidth, 40});
        label->setText("Banner " + std::to_string(index + 1));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::white());
        label->setFont(ui::Font::boldSystemFont(28));
        view->addSubview(label);
        return view;
    }
    // Taps are appended in order, so a test can compare the whole sequence of reported indices.
    void selectViewAtIndex(WixLoopView&, int64_t index) override { taps.push_back(index); }

    int64_t count;
    std::map<int64_t, int> made;
    std::vector<int64_t> taps;
};

class LoopViewTest : public WidgetTest {
protected:
    // Each call replaces banners and carousel; a test that calls it in a loop removes the previous
    // carousel first so only one sits in the window.
    void make(int64_t count) {
        banners = std::make_shared<Banners>(count);
        carousel = WixLoopView::create({0, 64, kWidth, kHeight}, banners);
        window->addSubview(carousel);
        // Layout runs here so tests can read pages, offset and timer straight after make.
        window->layoutIfNeeded();
    }

    // The item indices of the three pages, left to right, read from the views' tags.
    std::vector<int> pages() const {
        // Indices come out in subview order, which the tests read as left, middle, right.
        std::vector<int> out;
        for (auto& v : carousel->scrollView()->subviews())
            out.push_back(v->tag() - 100);
        return out;
    }
    // The page the viewport shows, and where it sits in the viewport.
    std::shared_ptr<ui::View> shownPage() const {
        // The page shown is the one whose frame holds the viewport's horizontal midpoint: at
        // offset 375 the midpoint 562.5 lies in the middle page's [375, 750). The half-open test
        // means a midpoint on a page boundary matches one page only.
        double x = carousel->scrollView()->contentOffset().x;
        for (auto& v : carousel->scrollView()->subviews())
            if (v->frame().x() <= x + kWidth / 2 && x + kWidth / 2 < v->frame().maxX())
                return v;
        // Null when no page covers the midpoint, as with no items; shownPageX dereferences the
        // result, so it is only used while pages exist.
        return nullptr;
    }
    // 0 means the shown page is exactly aligned with the viewport, not caught part way.
    double shownPageX() const { return shownPage()->frame().x() - carousel->scrollView()->contentOffset().x; }
    // A finger that drags the content by dx and lifts without speed.
    void dragAndLift(double dx) {
        auto& scroll = *carousel->scrollView();
        // dragBy takes the displacement from where the drag began, as the test below relies on, so
        // the finger passes dx / 2 and ends at dx; lifting with zero velocity leaves no glide.
        scroll.beginDragging();
        scroll.dragBy({dx / 2, 0});
        scroll.dragBy({dx, 0});
        scroll.endDragging({0, 0});
    }

    std::shared_ptr<Banners> banners;
    std::shared_ptr<WixLoopView> carousel;
};

// With three items the left page holds the last item, giving 2, 0, 1, and the offset starts at one
// page width so item 0 is centred.
TEST_F(LoopViewTest, ThreeBannersStartOnTheFirstRealPageBetweenItsNeighbours) {
    make(3);
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_EQ(carousel->switchTimeInterval(), 4.0);
    EXPECT_EQ(pages(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(carousel->scrollView()->contentOffset(), (ui::Point{kWidth, 0}));
    EXPECT_EQ(carousel->scrollView()->contentSize(), (ui::Size{3 * kWidth, kHeight}));
    EXPECT_EQ(shownPage()->tag(), 100);
    EXPECT_EQ(shownPageX(), 0);
    EXPECT_TRUE(carousel->scrollView()->isPagingEnabled());
    EXPECT_FALSE(carousel->scrollView()->bounces());
    EXPECT_FALSE(carousel->scrollView()->showsHorizontalScrollIndicator());
    EXPECT_TRUE(carousel->scrollView()->isScrollEnabled());
    EXPECT_TRUE(carousel->defaultContainerView()->isHidden());

    auto& dots = *carousel->pageControl();
    EXPECT_FALSE(dots.isHidden());
    EXPECT_EQ(dots.numberOfPages(), 3);
    EXPECT_EQ(dots.currentPage(), 0);
    // The dot control is 15 points per item wide, 10 from the right and 5 from the bottom: x = 375
    // - 10 - 45 = 320, y = 150 - 5 - 20 = 125.
    EXPECT_EQ(dots.frame(), (ui::Rect{kWidth - 10 - 45, kHeight - 5 - 20, 45, 20}));
    ASSERT_NE(carousel->timer(), nullptr);
    // The first advance is due a full 4 s after the carousel is laid out.
    EXPECT_EQ(carousel->timer()->fireDate(), rt::now() + 4.0);
    EXPECT_EQ(carousel->scrollView()->subviews().size(), 3u) << "never more than three pages";
}

TEST_F(LoopViewTest, AdvancesEveryFourSecondsAndWrapsFromTheLastToTheFirstWithoutAJump) {
    make(3);
    double start = rt::now();
    std::vector<int64_t> shown;
    // Each turn waits 3.9 s, which must not advance, then 0.5 s more, during which the timer fires
    // at 4.0 s and the glide finishes.
    for (int turn = 0; turn < 4; ++turn) {
        loop.advance(3.9);
        EXPECT_EQ(carousel->currentIndex(), int64_t(turn % 3)) << "not before the interval";
        // The page that slides in is the very view that stays after the re-centring, at the same place.
        auto incoming = carousel->scrollView()->subviews()[2];
        loop.advance(0.5); // the timer fires and the page glides in
        EXPECT_EQ(shownPage(), incoming) << turn;
        EXPECT_EQ(shownPageX(), 0) << turn;
        // After the glide the offset is back at one page width, so the incoming view was moved
        // into the middle slot rather than rebuilt.
        EXPECT_EQ(carousel->scrollView()->contentOffset(), (ui::Point{kWidth, 0})) << "re-centred";
        shown.push_back(carousel->currentIndex());
        EXPECT_EQ(carousel->pageControl()->currentPage(), int(carousel->currentIndex()));
    }
    // From item 0, four advances give 1, 2, 0, 1: after item 2 it wraps to item 0.
    EXPECT_EQ(shown, (std::vector<int64_t>{1, 2, 0, 1}));
    EXPECT_EQ(pages(), (std::vector<int>{0, 1, 2}));
    // Four turns of 4.4 s each add up to 17.6 s; that the 3.9 s wait never advances shows the
    // timer counts from the end of each glide.
    EXPECT_NEAR(rt::now() - start, 4 * 4.4, 1e-6);
    // Only three views are ever built for three items, one per item, however often they rotate.
    EXPECT_EQ(banners->made.size(), 3u);
    for (auto& [index, made] : banners->made)
        EXPECT_EQ(made, 1) << "item " << index << " is made once and reused";
}

TEST_F(LoopViewTest, PausesWhileDraggedAndResumesAfterADragThatEndsWithoutDeceleration) {
    make(3);
    // One second into the interval a finger comes down and holds for 20 s, well past when the
    // timer would have fired.
    loop.advance(1);
    auto& scroll = *carousel->scrollView();
    scroll.beginDragging();
    scroll.dragBy({-100, 0});
    loop.advance(20);
    EXPECT_EQ(carousel->currentIndex(), 0) << "no advance under a finger";
    // Returning to zero displacement leaves nothing to glide, so the drag ends without
    // deceleration.
    scroll.dragBy({0, 0}); // back where it started: nothing to glide
    scroll.endDragging({0, 0});
    EXPECT_FALSE(scroll.isDecelerating());
    // Running the loop until idle lets the end-of-drag handling settle before the timer's due time
    // is checked.
    loop.runUntilIdle();
    ASSERT_NE(carousel->timer(), nullptr);
    EXPECT_EQ(carousel->timer()->fireDate(), rt::now() + 4.0) << "re-armed a full interval after the drag";
    // Counting from the re-armed timer, 3.9 s leaves item 0 and 4.4 s moves to item 1.
    loop.advance(3.9);
    EXPECT_EQ(carousel->currentIndex(), 0);
    loop.advance(0.5);
    EXPECT_EQ(carousel->currentIndex(), 1);

    // A drag of exactly one page also rests without deceleration: that page becomes the current item.
    dragAndLift(-kWidth);
    loop.runUntilIdle();
    EXPECT_EQ(carousel->currentIndex(), 2);
    EXPECT_EQ(scroll.contentOffset(), (ui::Point{kWidth, 0}));
    EXPECT_EQ(carousel->timer()->fireDate(), rt::now() + 4.0);
}

TEST_F(LoopViewTest, SwipesGoEitherWayRoundTheRingAndPutOffTheNextAdvance) {
    make(3);
    auto& scroll = *carousel->scrollView();
    double start = rt::now();
    // A positive drag with speed flicks toward the left page; from item 0 that is item 2, leaving
    // 1, 2, 0.
    scroll.simulateDrag({100, 0}, {1000, 0}); // a flick to the left page, from item 0
    loop.advance(1);
    EXPECT_EQ(carousel->currentIndex(), 2) << "left of the first item is the last";
    EXPECT_EQ(pages(), (std::vector<int>{1, 2, 0}));
    // The glide to rest takes the scroll view's animation time; the timer counts from its end.
    double ended = start + ui::ScrollView::kAnimationDuration;
    EXPECT_NEAR(carousel->timer()->fireDate(), ended + 4.0, 1e-3);

    scroll.simulateDrag({-100, 0}, {-1000, 0}); // and back to the right
    // The second flick, back toward the right page, moves the due time again, so the timer armed
    // by the first flick never fires.
    ended = rt::now() + ui::ScrollView::kAnimationDuration;
    loop.advance(3.9);
    EXPECT_EQ(carousel->currentIndex(), 0) << "the next advance comes a full interval after the swipe";
    EXPECT_NEAR(carousel->timer()->fireDate(), ended + 4.0, 1e-3);
    // By 4.9 s after the second flick the timer has fired, moving from item 0 to item 1.
    loop.advance(1);
    EXPECT_EQ(carousel->currentIndex(), 1);
}

TEST_F(LoopViewTest, ATapReportsTheShownBannersIndex) {
    make(3);
    ui::TouchSimulator touch(window);
    // Window point (200, 120) falls inside the carousel, whose frame spans y 64 to 214; the first
    // tap lands on item 0 and, after one advance, the second on item 1.
    touch.tap(ui::Point{200, 120});
    loop.advance(4.5);
    touch.tap(ui::Point{200, 120});
    EXPECT_EQ(banners->taps, (std::vector<int64_t>{0, 1}));
}

TEST_F(LoopViewTest, NoBannersShowTheDefaultViewAndOneBannerStandsStill) {
    struct Case {
        int64_t count;
        bool defaultShown;
        std::vector<int> pages;
    };
    // Zero items build no pages and show the default view; one item fills all three slots with
    // item 0 and keeps the default view hidden.
    const Case cases[] = {{0, true, {}}, {1, false, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        make(c.count);
        auto placeholder = std::make_shared<ui::View>();
        // The default view is set after make, so a second layout pass is needed to size it to the
        // carousel's 375 by 150 bounds.
        carousel->setDefaultView(placeholder);
        window->layoutIfNeeded();
        EXPECT_EQ(placeholder->superview(), carousel->defaultContainerView());
        EXPECT_EQ(placeholder->frame(), (ui::Rect{0, 0, kWidth, kHeight}));
        EXPECT_EQ(!carousel->defaultContainerView()->isHidden(), c.defaultShown);
        // With fewer than two items there are no dots, no scrolling and no timer, so ten seconds
        // leave item 0 in place.
        EXPECT_TRUE(carousel->pageControl()->isHidden()) << "no dots";
        EXPECT_FALSE(carousel->scrollView()->isScrollEnabled());
        EXPECT_EQ(carousel->timer(), nullptr);
        EXPECT_EQ(pages(), c.pages);
        loop.advance(10);
        EXPECT_EQ(carousel->currentIndex(), 0);
        ui::TouchSimulator(window).tap(ui::Point{200, 120});
        // Banners is replaced on each pass, so taps holds only this pass's tap, reported as item 0
        // even with no items.
        EXPECT_EQ(banners->taps, (std::vector<int64_t>{0})) << "a tap still reports item 0";
        // Taking the carousel out keeps the next pass's tap from landing on it.
        carousel->removeFromSuperview();
    }
    // A single item fills three pages with three separate views.
    make(1);
    auto subviews = carousel->scrollView()->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    EXPECT_NE(subviews[0], subviews[1]);
    EXPECT_NE(subviews[1], subviews[2]);
}

TEST_F(LoopViewTest, TwoBannersRunWithTheOtherItemOnBothSidesInSeparateViews) {
    make(2);
    // With two items the other item sits on both sides, as 1, 0, 1, in two distinct views; one
    // advance gives 0, 1, 0.
    EXPECT_EQ(pages(), (std::vector<int>{1, 0, 1}));
    EXPECT_NE(carousel->scrollView()->subviews()[0], carousel->scrollView()->subviews()[2]);
    EXPECT_FALSE(carousel->pageControl()->isHidden());
    ASSERT_NE(carousel->timer(), nullptr);
    loop.advance(4.5);
    EXPECT_EQ(carousel->currentIndex(), 1);
    EXPECT_EQ(pages(), (std::vector<int>{0, 1, 0}));
}

TEST_F(LoopViewTest, FiveBannersWrapBothWaysAndALayoutPassStartsOver) {
    make(5);
    // Starting on the last of five items, one advance wraps to item 0, and a flick to the left
    // page wraps back to item 4.
    carousel->setCurrentIndex(4);
    loop.advance(4.5);
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);
    carousel->scrollView()->simulateDrag({100, 0}, {1000, 0});
    loop.advance(0.5);
    EXPECT_EQ(carousel->currentIndex(), 4);

    // Changing the frame makes a layout pass that resets the carousel to item 0, takes the new 180
    // height and restarts the 4 s timer.
    carousel->setFrame({0, 64, kWidth, 180}); // a new size lays the carousel out again
    window->layoutIfNeeded();
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_EQ(carousel->scrollView()->contentSize(), (ui::Size{3 * kWidth, 180}));
    EXPECT_EQ(carousel->timer()->fireDate(), rt::now() + 4.0) << "the timer starts over too";
}

TEST_F(LoopViewTest, OnlyThePagesInPlaceAreKeptWhateverTheRingHasPassed) {
    make(40);
    // Pages are held only by weak pointers, so the test itself keeps no page alive.
    std::vector<std::weak_ptr<ui::View>> pagesSeen; // each page once
    for (int step = 0; step < 45; ++step) {
        for (auto& v : carousel->scrollView()->subviews())
            if (std::none_of(pagesSeen.begin(), pagesSeen.end(), [&](auto& seen) { return seen.lock() == v; }))
                pagesSeen.push_back(v);
        // 45 advances from item 0 pass all 40 items and end on item 45 mod 40 = 5, so item 5 is
        // reached a second time.
        loop.advance(4.5);
    }
    EXPECT_EQ(banners->made.size(), 40u) << "the ring went all the way round";
    // At most the three pages in place may still be alive; every page the ring has passed must
    // have been released.
    const auto held = std::count_if(pagesSeen.begin(), pagesSeen.end(), [](auto& seen) { return !seen.expired(); });
    EXPECT_LE(held, 3) << "pages the ring passed are still held, with their pictures";
    EXPECT_GT(banners->made[5], 1) << "coming back to a banner makes its page again";
}

TEST_F(LoopViewTest, AZeroWidthCarouselNeitherDividesByZeroNorAdvances) {
    banners = std::make_shared<Banners>(3);
    // A zero-width frame makes pages zero wide; neither 9 s of waiting nor a drag may change the
    // index.
    carousel = WixLoopView::create({0, 64, 0, kHeight}, banners);
    window->addSubview(carousel);
    window->layoutIfNeeded();
    loop.advance(9);
    EXPECT_EQ(carousel->currentIndex(), 0);
    carousel->scrollView()->simulateDrag({-50, 0});
    loop.advance(1);
    EXPECT_EQ(carousel->currentIndex(), 0);
}

TEST_F(LoopViewTest, LeavingTheWindowStopsTheTimerAndTheOwnerCanGo) {
    make(3);
    std::weak_ptr<WixLoopView> weak = carousel;
    carousel->removeFromSuperview();
    // Leaving the window drops the timer, and once the test's pointer is reset nothing else keeps
    // the carousel alive.
    EXPECT_EQ(carousel->timer(), nullptr);
    carousel.reset();
    EXPECT_TRUE(weak.expired());
    loop.advance(10); // nothing fires into a freed carousel
}

TEST_F(LoopViewTest, AGlideThatEndsOffScreenDoesNotStartTheTimerAgain) {
    // The carousel leaves the window with its holder, as under a covering screen.
    auto holder = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, 300});
    window->addSubview(holder);
    banners = std::make_shared<Banners>(3);
    carousel = WixLoopView::create({0, 64, kWidth, kHeight}, banners);
    holder->addSubview(carousel);
    window->layoutIfNeeded();

    // The timer fires at 4.0 s, so 4.15 s is part way through the glide, and the offset is already
    // past one page width.
    loop.advance(4.15); // mid-glide towards the second banner
    ASSERT_GT(carousel->scrollView()->contentOffset().x, kWidth);
    // The carousel leaves the window inside its holder; the timer goes at once and must not come
    // back when the glide settles off screen.
    holder->removeFromSuperview();
    EXPECT_EQ(carousel->timer(), nullptr);
    loop.advance(0.5); // the glide ends off screen
    const int64_t settled = carousel->currentIndex();
    EXPECT_EQ(carousel->timer(), nullptr);
    loop.advance(20);
    EXPECT_EQ(carousel->currentIndex(), settled) << "nothing advances off screen";
    EXPECT_EQ(carousel->timer(), nullptr);

    // Returning to the window arms a fresh 4 s timer, which then advances one item from where the
    // glide settled.
    window->addSubview(holder);
    ASSERT_NE(carousel->timer(), nullptr);
    EXPECT_EQ(carousel->timer()->fireDate(), rt::now() + 4.0);
    loop.advance(4.5);
    EXPECT_EQ(carousel->currentIndex(), (settled + 1) % 3);
}

TEST_F(LoopViewTest, PageDotsSitRightAlignedEightPointsApart) {
    for (int64_t n : {2, 3, 10}) {
        SCOPED_TRACE(n);
        make(n);
        auto& dots = *carousel->pageControl();
        // The control is 15 points per dot wide; each dot is 7 wide, starting 8 in, with 8 points
        // between dots, and sits at y 6.5 so it is centred in the 20-high control.
        const double width = double(n) * 15;
        ASSERT_EQ(dots.frame(), (ui::Rect{kWidth - 10 - width, kHeight - 5 - 20, width, 20}));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(dots.dotRect(i), (ui::Rect{8 + 15.0 * i, 6.5, 7, 7})) << "dot " << i;
        // The last dot ends at 8 + 15 (n - 1) + 7 = 15n, for example 45 with three dots.
        EXPECT_EQ(dots.dotRect(int(n) - 1).maxX(), width) << "the last dot ends at the control's right edge";
        carousel->removeFromSuperview();
    }
}

TEST_F(LoopViewTest, DrawsTheCarouselMidGlide) {
    make(3);
    // Renders once mid-glide and once at rest; only the second file's existence is checked.
    loop.advance(4.15); // half way from the first banner to the second
    renderToFile(*window, "banner_carousel_sliding");
    loop.advance(0.5);
    auto file = renderToFile(*window, "banner_carousel");
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
