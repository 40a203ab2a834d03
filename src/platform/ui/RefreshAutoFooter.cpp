#include "platform/ui/RefreshAutoFooter.h"

#include "platform/ui/ScrollView.h"

namespace ui {

void RefreshAutoFooter::prepare() { setSize({width(), kDefaultHeight}); }

void RefreshAutoFooter::syncInset() {
    auto* sv = scrollView();
    if (!sv)
        return;
    bool wanted = !isHidden();
    if (wanted == insetApplied_)
        return;
    EdgeInsets inset = sv->contentInset();
    inset.bottom += wanted ? height() : -height();
    insetApplied_ = wanted;
    sv->setContentInset(inset);
}

void RefreshAutoFooter::placeSubviews() {
    auto* sv = scrollView();
    if (!sv)
        return;
    syncInset();
    setFrame({0, sv->contentSize().height, sv->width(), height()});
}

bool RefreshAutoFooter::atEnd() const {
    auto* sv = scrollView();
    if (!sv || sv->contentSize().height <= 0)
        return false;
    double insetTop = sv->contentInset().top, insetBottom = sv->contentInset().bottom;
    double contentH = sv->contentSize().height;
    if (insetTop + contentH <= sv->height())
        return false; // a short list fires on a drag, not on offsets
    return sv->contentOffset().y >=
           contentH - sv->height() + height() * triggerAutomaticallyRefreshPercent + insetBottom - height();
}

void RefreshAutoFooter::scrollViewContentOffsetDidChange() {
    syncInset();
    bool now = atEnd();
    bool arrived = now && !wasAtEnd_;
    wasAtEnd_ = now;
    if (!arrived || isHidden() || !automaticallyRefresh || state() != RefreshState::Idle)
        return;
    auto* sv = scrollView();
    if (sv->contentOffset().y > -sv->contentInset().top)
        beginRefreshing();
}

void RefreshAutoFooter::scrollViewContentSizeDidChange() {
    syncInset();
    placeSubviews();
    wasAtEnd_ = atEnd();
}

void RefreshAutoFooter::scrollViewPanStateDidChange() {
    auto* sv = scrollView();
    if (!sv || sv->isDragging() || isHidden() || state() != RefreshState::Idle)
        return;
    double insetTop = sv->contentInset().top;
    if (insetTop + sv->contentSize().height <= sv->height() && sv->contentOffset().y > -insetTop)
        beginRefreshing();
}

void RefreshAutoFooter::setState(RefreshState next) {
    if (next == state())
        return;
    RefreshComponent::setState(next);
    if (next == RefreshState::Refreshing)
        executeRefreshingCallback(0);
}

} // namespace ui
