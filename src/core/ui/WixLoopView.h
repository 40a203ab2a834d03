#pragma once

#include "core/ui/WixLoopViewDelegate.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <map>
#include <memory>

namespace rt {
class Timer;
}

// The endless banner carousel: one item fills the view, the items follow each other in a ring, a timer
// advances one item every switchTimeInterval seconds, and the user can swipe either way. It stands on a
// paging scroll view that holds only three pages (the item before, the item shown, the item after) and is
// re-centred after every page change, so the ring has no end in either direction. The carousel never holds
// the items' data, only the views its delegate gives it.
class WixLoopView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kDefaultSwitchTimeInterval = 4.0;

    static std::shared_ptr<WixLoopView> create(const ui::Rect& frame, std::weak_ptr<WixLoopViewDelegate> delegate);
    ~WixLoopView() override;

    std::shared_ptr<WixLoopViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WixLoopViewDelegate> delegate) { delegate_ = std::move(delegate); }

    double switchTimeInterval() const { return switchTimeInterval_; }
    // Takes effect at the next start or re-arm of the timer.
    void setSwitchTimeInterval(double seconds) { switchTimeInterval_ = seconds; }

    // What shows while the delegate reports no items.
    const std::shared_ptr<ui::View>& defaultView() const { return defaultView_; }
    void setDefaultView(std::shared_ptr<ui::View> view);

    int64_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int64_t index);

    // Reads the count again and starts over at item 0.
    void reloadData();
    void tapAction();

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::View>& defaultContainerView() const { return defaultContainerView_; }
    // The running advance timer, if any (tests read its next fire date).
    rt::Timer* timer() const { return timer_.get(); }
    bool isTime() const { return isTime_; }

    // Every layout pass returns the carousel to item 0 and restarts its timer.
    void layoutSubviews() override;
    void didMoveToWindow() override;
    void willMoveToSuperview(ui::View* newSuperview) override;

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

protected:
    explicit WixLoopView(const ui::Rect& frame) : ui::View(frame) {}

private:
    void commonInit();
    void creatDefaultContainerView();
    void creatScrollView();
    void creatPageControl();

    int64_t count();
    int64_t leftIndex(int64_t n) const;
    int64_t rightIndex(int64_t n) const;
    std::shared_ptr<ui::View> itemViewAtIndex(int64_t index, int64_t n);
    void refreshScrollContent();
    void handleScrollForScrollView(ui::ScrollView& scrollView);

    void resetTimer();
    void toNextPage();
    void pauseTheLoop();
    void resetTheLoop();
    void stopTimer();

    std::weak_ptr<WixLoopViewDelegate> delegate_;
    double switchTimeInterval_ = kDefaultSwitchTimeInterval;
    std::shared_ptr<ui::View> defaultView_;
    int64_t currentIndex_ = 0;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::View> defaultContainerView_;
    std::map<int64_t, std::shared_ptr<ui::View>> viewDictionary_;
    std::unique_ptr<rt::Timer> timer_;
    bool isTime_ = false;
};
