/*
 * Drives the load-more footer from the scroll view's callbacks. Offset changes fire it on arriving
 * at the end. Pan changes fire it when a pull that began where more can be asked is released. Size
 * changes re-place it and reset the arrival state. wasAtEnd_ gives the edge trigger,
 * dragBeganAtEnd_ and firedInDrag_ keep one drag to one request, and insetApplied_ keeps the
 * bottom-inset change applied once.
 */
#include "platform/ui/RefreshAutoFooter.h"

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace ui {

void RefreshAutoFooter::prepare() {
    setSize({width(), kDefaultHeight});
    // These are the default texts for idle, refreshing and no more data. Pulling and WillRefresh
    // have none, so titleFor gives them an empty string.
    titles_ = {{RefreshState::Idle, "上拉加载更多"},
               {RefreshState::Refreshing, "正在加载..."},
               {RefreshState::NoMoreData, "没有更多了"}};
    stateLabel_ = std::make_shared<Label>();
    stateLabel_->setFont(Font::boldSystemFont(14));
    stateLabel_->setTextColor(Color::rgb255(90, 90, 90));
    stateLabel_->setTextAlignment(TextAlignment::Center);
    stateLabel_->setText(titleFor(state()));
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    addSubview(stateLabel_);
    addSubview(spinner_);
}

void RefreshAutoFooter::setTitle(const std::string& title, RefreshState state) {
    titles_[state] = title;
    // The label is null before prepare(). Titles for states other than the current one are stored
    // and shown when that state comes.
    if (stateLabel_ && state == this->state())
        stateLabel_->setText(title);
}

std::string RefreshAutoFooter::titleFor(RefreshState state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshAutoFooter::setActivityIndicatorViewStyle(ActivityIndicatorStyle style) {
    if (spinner_)
        spinner_->setStyle(style);
}

void RefreshAutoFooter::syncInset() {
    auto* sv = scrollView();
    if (!sv)
        return;
    bool wanted = !isHidden();
    // insetApplied_ makes repeated calls no-ops, so the height is added once when shown and taken
    // back once when hidden.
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
    // The footer sits right below the content, at contentSize height, across the full width.
    setFrame({0, sv->contentSize().height, sv->width(), height()});
    if (stateLabel_) {
        stateLabel_->setFrame(bounds());
        Size s = spinner_->sizeThatFits({});
        double textW = stateLabel_->sizeThatFits({width(), height()}).width;
        // The spinner's right edge sits 20 left of the text's left edge. With width 320, text
        // width 100 and a 20-wide spinner, x = 160-50-20-20 = 70, so it ends at 90 and the text
        // starts at 110.
        spinner_->setFrame(
            {width() / 2 - textW / 2 - 20 - s.width / 2 - s.width / 2, (height() - s.height) / 2, s.width, s.height});
    }
}

bool RefreshAutoFooter::atEnd() const {
    auto* sv = scrollView();
    if (!sv || sv->contentSize().height <= 0)
        return false;
    double insetTop = sv->contentInset().top, insetBottom = sv->contentInset().bottom;
    double contentH = sv->contentSize().height;
    if (insetTop + contentH <= sv->height())
        return false; // a short list fires on a drag, not on offsets
    // With contentH 1000, view height 600 and the footer's 44 as the bottom inset, the threshold
    // at percent 1 is 1000-600+44+44-44 = 444, where the footer is fully in view. At percent 0.5
    // the threshold is 422.
    return sv->contentOffset().y >=
           contentH - sv->height() + height() * triggerAutomaticallyRefreshPercent + insetBottom - height();
}

void RefreshAutoFooter::scrollViewContentOffsetDidChange() {
    syncInset();
    bool now = atEnd();
    // Only the step into the end fires; staying there does not.
    bool arrived = now && !wasAtEnd_;
    wasAtEnd_ = now;
    if (!arrived || isHidden() || !automaticallyRefresh || state() != RefreshState::Idle)
        return;
    auto* sv = scrollView();
    // Offsets at or above the top inset never fire.
    if (sv->contentOffset().y > -sv->contentInset().top) {
        // This is recorded so that releasing the same drag does not ask again.
        firedInDrag_ = sv->isDragging();
        beginRefreshing();
    }
}

void RefreshAutoFooter::scrollViewContentSizeDidChange() {
    syncInset();
    placeSubviews();
    // This is recomputed against the new size, so the next arrival is judged by the grown content.
    wasAtEnd_ = atEnd();
}

bool RefreshAutoFooter::pullable() const {
    auto* sv = scrollView();
    bool shortList = sv->contentInset().top + sv->contentSize().height <= sv->height();
    return shortList || atEnd();
}

void RefreshAutoFooter::scrollViewPanStateDidChange() {
    auto* sv = scrollView();
    if (!sv)
        return;
    if (sv->isDragging()) {
        // This records, at the start of the drag, whether the list was where a pull asks for more.
        dragBeganAtEnd_ = pullable();
        firedInDrag_ = false;
        return;
    }
    // A list that never left its end (a page there failed) cannot arrive at it again: releasing a pull that began
    // there is what asks once more, as it does for a list shorter than the view. A drag that arrived at the end
    // has asked already, and a page that failed before the finger lifted waits for the next pull.
    bool pulled = dragBeganAtEnd_ && !firedInDrag_;
    // Both flags are cleared on each release, so every drag starts fresh.
    dragBeganAtEnd_ = firedInDrag_ = false;
    if (!pulled || isHidden() || state() != RefreshState::Idle)
        return;
    if (pullable() && sv->contentOffset().y > -sv->contentInset().top)
        beginRefreshing();
}

void RefreshAutoFooter::setState(RefreshState next) {
    if (next == state())
        return;
    RefreshComponent::setState(next);
    if (stateLabel_)
        stateLabel_->setText(titleFor(next));
    if (spinner_) {
        if (next == RefreshState::Refreshing)
            spinner_->startAnimating();
        else
            spinner_->stopAnimating();
    }
    // A zero delay still goes through the timer, so the callback runs after this call returns.
    if (next == RefreshState::Refreshing)
        executeRefreshingCallback(0);
}

} // namespace ui
