#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace rt {
class Timer;
}

namespace ui {

class ConditionalPanGestureRecognizer;
class RefreshComponent;
class ScrollView;

// Told what the scroll view does, in the platform's order: did-scroll on every offset change;
// will-begin-dragging when a finger starts moving the content; will-end-dragging and did-end-dragging (with
// whether it will decelerate) when it lifts; then will-begin-decelerating and did-end-decelerating while the
// content glides to rest. A scroll started in code with animation ends with did-end-scrolling-animation.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& targetContentOffset) {
        (void)velocity, (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// A view that shows a part of a larger content: the content offset is the bounds' origin. Dragging moves the
// content with the finger (with rubber-banding past the edges when it bounces); a release with speed, past an
// edge, or off a page boundary with paging on glides to rest on the clock. Animated offset changes also run
// on the clock, in steps of kFrameInterval, each telling the delegate. Refresh components (a pull-to-refresh
// header and a load-more footer) attach to it and follow every offset change.
class ScrollView : public View {
public:
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kFrameInterval = 1.0 / 60;

    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    // The offsets the content rests between (insets included).
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // Scrolls the least so that the rectangle (content coordinates) is visible.
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }

    // A finger on the content, step by step (a pan recogniser or a test drives these). The translation is the
    // finger's movement since the drag began; the velocity, in points per second, the finger's at release.
    void beginDragging();
    void dragBy(Point translation);
    void endDragging(Point velocity);
    // A whole drag: the finger moves by `translation` in a few steps and lifts with `velocity`.
    void simulateDrag(Point translation, Point velocity = {});
    // The pan that drags the content when a finger moves on it (made when the view joins a superview). It
    // fails for strokes along an axis the view cannot scroll, so an outer scroll view can take them.
    std::shared_ptr<ConditionalPanGestureRecognizer> panGestureRecognizer();

    // Pull-to-refresh header and load-more footer (placed above and below the content).
    const std::shared_ptr<RefreshComponent>& refreshHeader() const { return header_; }
    void setRefreshHeader(std::shared_ptr<RefreshComponent> header);
    const std::shared_ptr<RefreshComponent>& refreshFooter() const { return footer_; }
    void setRefreshFooter(std::shared_ptr<RefreshComponent> footer);

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    // Constraints from subviews to the content's end edges set the content size.
    bool constraintsDefineContentSize() const override { return true; }
    void constraintsDidSetContentSize(Size size) override;

protected:
    // Runs after every offset change, before the delegate hears of it (tables lay out their rows here).
    virtual void contentOffsetDidChange() {}
    virtual void contentSizeDidChange() {}

private:
    void applyOffset(Point offset);
    Point clampedOffset(Point offset) const;
    Point rubberBanded(Point offset) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    // Glides from the current offset to `target` in steps; `finish` runs when it arrives.
    void glide(Point target, double duration, std::function<void()> finish);
    void stopGlide();
    template <typename F> void tellDelegate(F f);
    void notifyComponents(int what);

    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool animatingScroll_ = false;
    Point dragStartOffset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::unique_ptr<rt::Timer> glideTimer_;
    std::shared_ptr<RefreshComponent> header_;
    std::shared_ptr<RefreshComponent> footer_;
    std::shared_ptr<ConditionalPanGestureRecognizer> pan_;
};

} // namespace ui
