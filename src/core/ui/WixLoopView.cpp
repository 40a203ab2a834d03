#include "core/ui/WixLoopView.h"

#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

namespace {
struct MadeLoopView : WixLoopView {
    explicit MadeLoopView(const ui::Rect& frame) : WixLoopView(frame) {}
};
// Each dot takes 15 points of the control's width: a 7-point dot and the 8-point gap to its neighbour.
constexpr double kDotWidth = 15;
constexpr double kDotMargin = 8;
constexpr double kDotsHeight = 20;
} // namespace

std::shared_ptr<WixLoopView> WixLoopView::create(const ui::Rect& frame, std::weak_ptr<WixLoopViewDelegate> delegate) {
    std::shared_ptr<WixLoopView> view = std::make_shared<MadeLoopView>(frame);
    view->delegate_ = std::move(delegate);
    view->commonInit();
    return view;
}

WixLoopView::~WixLoopView() = default;

void WixLoopView::commonInit() {
    switchTimeInterval_ = kDefaultSwitchTimeInterval;
    viewDictionary_.clear();
    auto tap = ui::TapGestureRecognizer::create(1);
    tap->addTarget(rt::weakCallback(this, [](auto self, ui::GestureRecognizer&) { self->tapAction(); }));
    addGestureRecognizer(tap);
    creatDefaultContainerView();
    creatScrollView();
    creatPageControl();
}

void WixLoopView::creatDefaultContainerView() {
    if (defaultContainerView_)
        return;
    defaultContainerView_ = std::make_shared<ui::View>();
    addSubview(defaultContainerView_);
    auto self = sharedView();
    defaultContainerView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });
}

void WixLoopView::creatScrollView() {
    if (scrollView_)
        return;
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(false);
    scrollView_->setDelegate(std::static_pointer_cast<WixLoopView>(sharedView()));
    addSubview(scrollView_);
    auto self = sharedView();
    scrollView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });
}

void WixLoopView::creatPageControl() {
    if (pageControl_)
        return;
    pageControl_ = std::make_shared<ui::PageControl>();
    pageControl_->setAlignment(ui::PageControl::Alignment::Right);
    pageControl_->setIndicatorMargin(kDotMargin);
    addSubview(pageControl_);
    pageControl_->setNumberOfPages(int(count()));
    // Sized for the count at creation; a later reload changes the dots, not the size.
    double dotsWidth = double(count()) * kDotWidth;
    auto self = sharedView();
    pageControl_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.right().equalTo(self).offset(-10);
        make.bottom().equalTo(self).offset(-5);
        make.size().equalTo(ui::Size{dotsWidth, kDotsHeight});
    });
}

void WixLoopView::setDefaultView(std::shared_ptr<ui::View> view) {
    if (defaultView_)
        defaultView_->removeFromSuperview();
    defaultView_ = std::move(view);
    if (defaultView_) {
        defaultContainerView_->addSubview(defaultView_);
        defaultView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(defaultContainerView_); });
    }
    reloadData();
}

int64_t WixLoopView::count() {
    auto d = delegate_.lock();
    if (!d)
        return 0;
    return std::max<int64_t>(0, d->countOfImageForWixLoopView(*this));
}

int64_t WixLoopView::leftIndex(int64_t n) const {
    return (n + currentIndex_ - 1) % n;
}

int64_t WixLoopView::rightIndex(int64_t n) const {
    return (currentIndex_ + 1) % n;
}

std::shared_ptr<ui::View> WixLoopView::itemViewAtIndex(int64_t index, int64_t n) {
    auto d = delegate_.lock();
    if (!d)
        return std::make_shared<ui::View>();
    // With one or two items the same index fills two or three pages, and one view cannot stand in two places.
    if (n <= 2) {
        auto made = d->viewForWixLoopView(*this, index);
        return made ? made : std::make_shared<ui::View>();
    }
    auto& cached = viewDictionary_[index];
    if (!cached)
        cached = d->viewForWixLoopView(*this, index);
    if (!cached)
        cached = std::make_shared<ui::View>();
    return cached;
}

void WixLoopView::setCurrentIndex(int64_t index) {
    currentIndex_ = index;
    pageControl_->setCurrentPage(int(index));
    refreshScrollContent();
}

void WixLoopView::refreshScrollContent() {
    double w = scrollView_->width();
    for (auto subviews = scrollView_->subviews(); auto& v : subviews)
        v->removeFromSuperview();
    int64_t n = count();
    if (n == 0)
        return;
    if (currentIndex_ < 0 || currentIndex_ >= n)
        currentIndex_ = ((currentIndex_ % n) + n) % n;

    auto leftView = itemViewAtIndex(leftIndex(n), n);
    auto centerView = itemViewAtIndex(currentIndex_, n);
    auto rightView = itemViewAtIndex(rightIndex(n), n);
    // Only the three pages in place are kept: every banner the ring has passed would otherwise hold its picture
    // (a large one is tens of megabytes), however many a reply names.
    std::erase_if(viewDictionary_, [&](const auto& entry) {
        return entry.first != leftIndex(n) && entry.first != currentIndex_ && entry.first != rightIndex(n);
    });
    for (auto& v : {leftView, centerView, rightView}) {
        scrollView_->addSubview(v);
        v->removeConstraints();
    }
    std::shared_ptr<ui::View> previous;
    for (auto& v : {leftView, centerView, rightView}) {
        v->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().bottom().equalTo(scrollView_);
            make.height().width().equalTo(scrollView_);
            if (previous)
                make.left().equalTo(previous, ui::LayoutAttribute::Right);
            else
                make.left().equalTo(scrollView_);
        });
        previous = v;
    }
    rightView->makeConstraints([&](ui::ConstraintMaker& make) { make.right().equalTo(scrollView_); });
    // Settle the pages now, so the content is three widths wide before anything scrolls it.
    scrollView_->setContentSize({3 * w, scrollView_->height()});
    scrollView_->layoutIfNeeded();
    scrollView_->setContentOffset({w, 0});
}

void WixLoopView::reloadData() {
    viewDictionary_.clear();
    int64_t n = count();
    defaultContainerView_->setHidden(n != 0);
    // Only a changed count touches the dots: a new count asks the carousel for another layout pass, and each
    // pass reloads.
    if (pageControl_->numberOfPages() != int(n))
        pageControl_->setNumberOfPages(int(n));
    pageControl_->setHidden(n < 2);
    scrollView_->setScrollEnabled(n > 1);
    setCurrentIndex(0);
    resetTimer();
}

void WixLoopView::tapAction() {
    if (auto d = delegate_.lock())
        d->selectViewAtIndex(*this, currentIndex_);
}

void WixLoopView::layoutSubviews() {
    ui::View::layoutSubviews();
    reloadData();
}

// The timer.

void WixLoopView::resetTimer() {
    stopTimer();
    // Off screen nothing advances, not even after a glide that ends there; entering a window starts it again.
    if (!scrollView_->isScrollEnabled() || !window())
        return;
    timer_ =
        rt::Timer::create(switchTimeInterval_, true, rt::weakCallback(this, [](auto self) { self->toNextPage(); }));
}

void WixLoopView::toNextPage() {
    double w = scrollView_->width();
    if (w <= 0)
        return;
    scrollView_->scrollRectToVisible({2 * w, 0, w, 2}, true);
}

void WixLoopView::pauseTheLoop() {
    if (timer_)
        timer_->setFireDate(rt::kDistantFuture);
}

void WixLoopView::resetTheLoop() {
    if (!timer_ || !timer_->isValid()) {
        resetTimer();
        return;
    }
    timer_->setFireDate(rt::now() + switchTimeInterval_);
}

void WixLoopView::stopTimer() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// Scrolling.

void WixLoopView::scrollViewWillBeginDragging(ui::ScrollView&) {
    pauseTheLoop();
}

void WixLoopView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // A drag that comes to rest on a page by itself gets no deceleration end: settle it once the scroll view
    // has snapped to that page, or the paused timer would never run again.
    if (willDecelerate)
        return;
    std::weak_ptr<WixLoopView> weak = std::static_pointer_cast<WixLoopView>(sharedView());
    std::weak_ptr<ui::View> weakScroll = scrollView.sharedView();
    rt::postToMain([weak, weakScroll] {
        auto self = weak.lock();
        auto scroll = std::static_pointer_cast<ui::ScrollView>(weakScroll.lock());
        if (self && scroll && !scroll->isDragging() && !scroll->isDecelerating())
            self->handleScrollForScrollView(*scroll);
    });
}

void WixLoopView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    handleScrollForScrollView(scrollView);
}

void WixLoopView::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
    handleScrollForScrollView(scrollView);
}

void WixLoopView::handleScrollForScrollView(ui::ScrollView& scrollView) {
    double w = scrollView.width();
    int64_t n = count();
    resetTheLoop();
    if (w <= 0 || n == 0)
        return;
    // -1 for the left page, 0 for the centre, 1 for the right.
    auto step = int64_t(std::lround(scrollView.contentOffset().x / w - 1));
    setCurrentIndex(((step + n + currentIndex_) % n + n) % n);
}

// Window and superview.

void WixLoopView::didMoveToWindow() {
    isTime_ = !isTime_;
    if (isTime_)
        resetTimer();
    else
        stopTimer();
}

void WixLoopView::willMoveToSuperview(ui::View* newSuperview) {
    if (!newSuperview)
        stopTimer();
}
