/*
 * Turns the scroll view's offset into the header's states. While dragging, pulling past the
 * header's full height sets Pulling and backing off sets Idle. The first offset change after
 * release while Pulling starts refreshing. setState grows the top inset by the header height on
 * Refreshing and takes exactly that amount back on returning to Idle. The pull percentage is reset
 * kSlowAnimationDuration later.
 */
#include "platform/ui/RefreshHeader.h"

#include "platform/rt/Timer.h"
#include "platform/ui/ScrollView.h"

namespace ui {

RefreshHeader::RefreshHeader() = default;
RefreshHeader::~RefreshHeader() = default;

void RefreshHeader::prepare() {
    setSize({width(), kDefaultHeight});
}

void RefreshHeader::placeSubviews() {
    auto* sv = scrollView();
    if (!sv)
        return;
    // The header sits just above the content, at y = -height.
    setFrame({0, -height(), sv->width(), height()});
}

void RefreshHeader::scrollViewContentOffsetDidChange() {
    auto* sv = scrollView();
    if (!sv || isHidden() || state() == RefreshState::Refreshing)
        return;
    double top = sv->contentInset().top;
    double offsetY = sv->contentOffset().y;
    double happen = -top;
    if (offsetY > happen)
        return; // the header is out of sight
    double pulling = happen - height();
    // With top inset 0, height 54 and offset -27, percent is 0.5. Past -54 while dragging, the
    // state turns to Pulling.
    double percent = height() > 0 ? (happen - offsetY) / height() : 0;
    if (sv->isDragging()) {
        setPullingPercent(percent);
        if (state() == RefreshState::Idle && offsetY < pulling)
            setState(RefreshState::Pulling);
        else if (state() == RefreshState::Pulling && offsetY >= pulling)
            setState(RefreshState::Idle);
    } else if (state() == RefreshState::Pulling) {
        beginRefreshing();
    } else if (percent < 1) {
        setPullingPercent(percent);
    }
}

void RefreshHeader::setState(RefreshState next) {
    RefreshState previous = state();
    if (next == previous)
        return;
    RefreshComponent::setState(next);
    auto* sv = scrollView();
    if (!sv)
        return;
    if (next == RefreshState::Refreshing) {
        // This cancels a percentage reset still pending from the previous end of refreshing.
        resetTimer_.reset();
        EdgeInsets inset = sv->contentInset();
        // The delta is remembered so that ending takes back the same amount even if the height
        // changes meanwhile.
        insetTopDelta_ = height();
        inset.top += insetTopDelta_;
        sv->setContentInset(inset);
        // Started in code: bring the header into view; after a release the content glides there itself.
        if (!sv->isDragging() && sv->contentOffset().y > -inset.top)
            sv->setContentOffset({sv->contentOffset().x, -inset.top});
        executeRefreshingCallback(kFastAnimationDuration);
    } else if (next == RefreshState::Idle && previous == RefreshState::Refreshing) {
        EdgeInsets inset = sv->contentInset();
        inset.top -= insetTopDelta_;
        insetTopDelta_ = 0;
        sv->setContentInset(inset);
        // This clamps an offset left past the new top back to the minimum, unless a finger is
        // down.
        if (!sv->isDragging() && sv->contentOffset().y < sv->minContentOffset().y)
            sv->setContentOffset({sv->contentOffset().x, sv->minContentOffset().y});
        // The timer belongs to the header, so a header that is gone resets nothing.
        resetTimer_ = rt::Timer::create(kSlowAnimationDuration, false, [this] { setPullingPercent(0); });
    }
}

} // namespace ui
