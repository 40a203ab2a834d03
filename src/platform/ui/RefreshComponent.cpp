#include "platform/ui/RefreshComponent.h"

#include "platform/rt/Timer.h"
#include "platform/ui/ScrollView.h"

namespace ui {

RefreshComponent::RefreshComponent() : View(Rect{0, 0, 320, 44}) {}

RefreshComponent::~RefreshComponent() = default;

void RefreshComponent::attachTo(ScrollView* scrollView) {
    scrollView_ = scrollView;
    placeSubviews();
    // A refresh asked for before the component had a scroll view starts now.
    if (state_ == RefreshState::WillRefresh)
        setState(RefreshState::Refreshing);
}

void RefreshComponent::detachFrom(const ScrollView* scrollView) {
    if (scrollView_ == scrollView)
        scrollView_ = nullptr;
}

void RefreshComponent::setState(RefreshState state) {
    state_ = state;
}

void RefreshComponent::setPullingPercent(double percent) {
    pullingPercent_ = percent;
}

void RefreshComponent::beginRefreshing() {
    if (isRefreshing())
        return;
    setPullingPercent(1.0);
    if (scrollView_ && superview().get() == static_cast<View*>(scrollView_))
        setState(RefreshState::Refreshing);
    else
        setState(RefreshState::WillRefresh);
}

void RefreshComponent::endRefreshing() {
    callbackTimer_.reset();
    setState(RefreshState::Idle);
}

void RefreshComponent::executeRefreshingCallback(double delay) {
    // The timer belongs to the component: a component that is gone, or that ended refreshing, calls nothing.
    callbackTimer_ = rt::Timer::create(delay, false, [this] {
        auto block = refreshingBlock;
        if (block)
            block();
    });
}

} // namespace ui
