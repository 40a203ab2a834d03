/*
 * Scrolls content by moving the view's bounds origin. The offset is set directly by
 * setContentOffset, by a pan recogniser that drives beginDragging, dragBy and endDragging, or by a
 * timer-driven glide for animations and deceleration. Every change goes through applyOffset, which
 * tells subclasses, then the refresh header and footer, then the delegate. dragBy and endDragging
 * do nothing unless beginDragging came first. The flags dragging_, decelerating_ and
 * animatingScroll_ record what is moving the offset, and a new scroll or a finger stops any
 * running glide.
 */
#include "platform/ui/ScrollView.h"

#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConditionalPanGestureRecognizer.h"
#include "platform/ui/RefreshComponent.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
enum ComponentEvent { OffsetChanged, SizeChanged, PanChanged };
constexpr double kRubberBand = 0.5;  // share of the finger's movement the content follows past an edge
constexpr double kProjection = 0.3;  // seconds of release speed the content glides on
constexpr double kPagingSpeed = 200; // points per second that turn a page even short of its middle
} // namespace

ScrollView::ScrollView() : ScrollView(Rect{0, 0, 320, 480}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    // Clips so that content scrolled past the bounds is not drawn.
    setClipsToBounds(true);
}

ScrollView::~ScrollView() {
    for (auto& component : {header_, footer_})
        if (component)
            component->detachFrom(this);
}

template <typename F> void ScrollView::tellDelegate(F f) {
    // A delegate that no longer exists is skipped without notice.
    if (auto d = delegate_.lock())
        f(*d);
}

void ScrollView::notifyComponents(int what) {
    // Header first, then footer; empty slots are skipped.
    for (auto component : {header_, footer_}) {
        if (!component)
            continue;
        switch (what) {
        case OffsetChanged:
            component->scrollViewContentOffsetDidChange();
            break;
        case SizeChanged:
            component->scrollViewContentSizeDidChange();
            break;
        case PanChanged:
            component->scrollViewPanStateDidChange();
            break;
        }
    }
}

// Offsets.

Point ScrollView::minContentOffset() const {
    // Insets let the offset go negative: a top inset of 64 allows y down to -64.
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maxContentOffset() const {
    Point min = minContentOffset();
    // Never below the minimum, so content that fits cannot scroll: content height 500, no bottom
    // inset and height 667 give max(min.y, -167), which is min.y.
    return {std::max(min.x, contentSize_.width + contentInset_.right - width()),
            std::max(min.y, contentSize_.height + contentInset_.bottom - height())};
}

Point ScrollView::clampedOffset(Point p) const {
    Point lo = minContentOffset(), hi = maxContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

Point ScrollView::rubberBanded(Point p) const {
    Point lo = minContentOffset(), hi = maxContentOffset();
    auto band = [](double v, double a, double b) {
        // Past an edge the content follows only half the finger: with a minimum of 0, a raw y of
        // -100 shows -50.
        if (v < a)
            return a - (a - v) * kRubberBand;
        if (v > b)
            return b + (v - b) * kRubberBand;
        return v;
    };
    return {band(p.x, lo.x, hi.x), band(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const {
    // alwaysBounce lets an axis drag even when the content, insets included, fits in the view.
    return alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > width();
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > height();
}

void ScrollView::applyOffset(Point offset) {
    Rect b = bounds();
    // An unchanged offset sends no notifications.
    if (b.origin == offset)
        return;
    setBounds({offset, b.size});
    contentOffsetDidChange();
    notifyComponents(OffsetChanged);
    tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

void ScrollView::setContentOffset(Point offset) {
    setContentOffset(offset, false);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    // Stopping the glide drops its completion, so no end-of-animation or end-of-deceleration
    // callback is sent for the interrupted motion.
    if (decelerating_ || animatingScroll_) {
        stopGlide();
        decelerating_ = false;
        animatingScroll_ = false;
    }
    // An animated move to the current offset changes nothing and sends no scrolling-animation end.
    if (!animated || offset == contentOffset()) {
        applyOffset(offset);
        return;
    }
    animatingScroll_ = true;
    glide(offset, kAnimationDuration, [this] {
        animatingScroll_ = false;
        tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*this); });
    });
}

void ScrollView::setContentSize(Size size) {
    // An equal size sends nothing to subclasses or components.
    if (size == contentSize_)
        return;
    contentSize_ = size;
    contentSizeDidChange();
    notifyComponents(SizeChanged);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    contentInset_ = inset;
    // Only asks for layout; the current offset stays as it is, even if it now lies outside the new
    // limits.
    setNeedsLayout();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point p = contentOffset();
    double w = width(), h = height();
    // Moves the least needed to show the rect; when the rect is larger than the view, its minimum
    // edges win because those checks run second.
    if (rect.maxX() > p.x + w)
        p.x = rect.maxX() - w;
    if (rect.minX() < p.x)
        p.x = rect.minX();
    if (rect.maxY() > p.y + h)
        p.y = rect.maxY() - h;
    if (rect.minY() < p.y)
        p.y = rect.minY();
    // Clamped, so a rect at the content's end cannot scroll past the insets.
    setContentOffset(clampedOffset(p), animated);
}

// Gliding: the deceleration after a release and animated offset changes, in frames on the clock.

void ScrollView::glide(Point target, double duration, std::function<void()> finish) {
    stopGlide();
    Point start = contentOffset();
    // One step per frame interval and at least one, so a zero duration jumps straight to the
    // target on the first tick.
    int steps = std::max(1, static_cast<int>(std::lround(duration / kFrameInterval)));
    // Shared so the repeating callback, stored by copy in the timer, can count its steps across
    // ticks.
    auto step = std::make_shared<int>(0);
    glideTimer_ = rt::Timer::create(kFrameInterval, true, [this, start, target, steps, step, finish] {
        int i = ++*step;
        double t = static_cast<double>(i) / steps;
        // Quadratic ease-out: halfway in time, t = 0.5, the offset has covered 0.75 of the
        // distance.
        double eased = 1 - (1 - t) * (1 - t);
        Point p =
            i >= steps ? target : Point{start.x + (target.x - start.x) * eased, start.y + (target.y - start.y) * eased};
        applyOffset(p);
        if (i >= steps) {
            // After the last step the repeating timer is dropped, then finish runs.
            glideTimer_.reset();
            if (finish)
                finish();
        }
    });
}

void ScrollView::stopGlide() {
    glideTimer_.reset();
}

// Dragging.

void ScrollView::beginDragging() {
    // A second begin while dragging is ignored, so dragStartOffset_ keeps the offset at the first
    // touch.
    if (!scrollEnabled_ || dragging_)
        return;
    // A finger on gliding content stops it where it is.
    stopGlide();
    decelerating_ = false;
    animatingScroll_ = false;
    tracking_ = true;
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    notifyComponents(PanChanged);
    tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
}

void ScrollView::dragBy(Point translation) {
    if (!dragging_)
        return;
    // Translations are totals since the drag began, so each call replaces the previous offset
    // rather than adding to it.
    Point raw = dragStartOffset_;
    // An axis that cannot scroll ignores the finger's movement along it.
    if (canScrollHorizontally())
        raw.x -= translation.x;
    if (canScrollVertically())
        raw.y -= translation.y;
    // With bounces off, the offset stops hard at the limits.
    applyOffset(bounces_ ? rubberBanded(raw) : clampedOffset(raw));
}

void ScrollView::endDragging(Point velocity) {
    if (!dragging_)
        return;
    Point now = contentOffset();
    // Projects where the content would glide: a release at -1000 points per second on y adds 300
    // to y.
    Point projected = now;
    if (canScrollHorizontally())
        projected.x -= velocity.x * kProjection;
    if (canScrollVertically())
        projected.y -= velocity.y * kProjection;
    Point target = projected;
    if (pagingEnabled_) {
        // A fast flick turns one page from where the drag began; otherwise the nearest page wins.
        auto page = [](double offset, double begin, double size, double speed, double lo, double hi) {
            if (size <= 0)
                return offset;
            // The nearest page: on pages 320 wide, an offset of 500 gives round(1.56), page 2.
            double index = std::round((offset - lo) / size);
            double from = std::round((begin - lo) / size);
            // A negative speed moves the content towards later pages, so a fast flick lands one
            // page past the page where the drag began.
            if (speed < -kPagingSpeed)
                index = from + 1;
            else if (speed > kPagingSpeed)
                index = from - 1;
            // The last page may be partial, so the result is clamped to the maximum offset.
            return std::clamp(lo + index * size, lo, hi);
        };
        Point lo = minContentOffset(), hi = maxContentOffset();
        target = {page(now.x, dragStartOffset_.x, width(), velocity.x, lo.x, hi.x),
                  page(now.y, dragStartOffset_.y, height(), velocity.y, lo.y, hi.y)};
    } else {
        target = clampedOffset(target);
    }
    Point proposed = target;
    // The delegate may rewrite target in place.
    tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewWillEndDragging(*this, velocity, target); });
    tracking_ = false;
    dragging_ = false;
    // Components react to the release first: a header that starts refreshing changes the insets.
    notifyComponents(PanChanged);
    // Sent again so that components see the offset with the drag over.
    notifyComponents(OffsetChanged);
    // Unless the delegate chose another target, rest within the insets as they are now.
    if (!pagingEnabled_ && target == proposed)
        target = clampedOffset(projected);
    else if (!pagingEnabled_)
        target = clampedOffset(target);
    // Read again, since a component may have moved the offset while reacting to the release.
    now = contentOffset();
    // Half a point or less counts as already there: no glide, and the delegate hears that there is
    // no deceleration.
    bool decelerate = std::abs(target.x - now.x) > 0.5 || std::abs(target.y - now.y) > 0.5;
    tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, decelerate); });
    if (!decelerate) {
        // The small remaining distance is applied at once, with no deceleration callbacks.
        if (!(target == now))
            applyOffset(target);
        return;
    }
    // Cleared only when the glide ends or when a new scroll or drag stops it.
    decelerating_ = true;
    tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
    glide(target, kAnimationDuration, [this] {
        decelerating_ = false;
        tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*this); });
    });
}

void ScrollView::simulateDrag(Point translation, Point velocity) {
    beginDragging();
    // Four equal steps end at the full translation, so the last dragBy sees exactly `translation`.
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        dragBy({translation.x * i / kSteps, translation.y * i / kSteps});
    endDragging(velocity);
}

void ScrollView::constraintsDidSetContentSize(Size size) {
    Size next = contentSize_;
    // A negative dimension keeps the current one, so (-1, 800) changes only the height.
    if (size.width >= 0)
        next.width = size.width;
    if (size.height >= 0)
        next.height = size.height;
    setContentSize(next);
}

// The finger.

std::shared_ptr<ConditionalPanGestureRecognizer> ScrollView::panGestureRecognizer() {
    // Made once; returns nothing while no shared_ptr owns the view, since no weak handle could be
    // made.
    if (pan_ || weak_from_this().expired())
        return pan_;
    // A recogniser can outlive its view for the rest of a touch sequence: it reaches the view weakly.
    std::weak_ptr<View> weak = sharedView();
    // Decides from the first movement d whether the pan may begin: the larger axis must be
    // scrollable, so a vertical-only view leaves mostly horizontal swipes to other recognisers.
    pan_ = ConditionalPanGestureRecognizer::create([weak](Point d, Point) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self || !self->scrollEnabled_)
            return false;
        bool horizontal = std::abs(d.x) > std::abs(d.y);
        return horizontal ? self->canScrollHorizontally() : self->canScrollVertically();
    });
    pan_->addTarget(rt::weakCallback(this, [](auto self, GestureRecognizer& r) {
        auto& pan = static_cast<PanGestureRecognizer&>(r);
        switch (r.state()) {
        case GestureState::Began:
            self->beginDragging();
            // Applies the translation already covered when recognition began, so the content does
            // not lag behind the finger.
            self->dragBy(pan.translationInView(nullptr));
            break;
        case GestureState::Changed:
            self->dragBy(pan.translationInView(nullptr));
            break;
        case GestureState::Ended:
            self->endDragging(pan.velocityInView(nullptr));
            break;
        case GestureState::Cancelled:
        case GestureState::Failed:
            // Cancelled and failed gestures release with no speed, so the content only settles
            // within its limits or onto a page.
            self->endDragging({});
            break;
        default:
            break;
        }
    }));
    addGestureRecognizer(pan_);
    return pan_;
}

void ScrollView::willMoveToSuperview(View* newSuperview) {
    View::willMoveToSuperview(newSuperview);
    // Made here so the recogniser is attached before the view joins its new superview.
    panGestureRecognizer();
}

// Components.

void ScrollView::layoutSubviews() {
    // Layout only places the components; content subviews are left where they are.
    for (auto& component : {header_, footer_})
        if (component)
            component->placeSubviews();
}

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshComponent> header) {
    if (header_) {
        // The old header is removed and detached before the new one takes its place.
        header_->removeFromSuperview();
        header_->detachFrom(this);
    }
    header_ = std::move(header);
    if (header_) {
        // Index 0 puts the component behind every other subview.
        insertSubview(header_, 0);
        header_->attachTo(this);
    }
}

void ScrollView::setRefreshFooter(std::shared_ptr<RefreshComponent> footer) {
    if (footer_) {
        footer_->removeFromSuperview();
        footer_->detachFrom(this);
    }
    footer_ = std::move(footer);
    if (footer_) {
        // Also at index 0, so a footer set after a header sits behind it.
        insertSubview(footer_, 0);
        footer_->attachTo(this);
    }
}

} // namespace ui
