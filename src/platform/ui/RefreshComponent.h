#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace rt {
class Timer;
}

namespace ui {

class ScrollView;

enum class RefreshState { Idle = 1, Pulling = 2, Refreshing = 3, WillRefresh = 4, NoMoreData = 5 };

// The base of the pull-to-refresh header and the load-more footer: a strip placed on a scroll view that
// follows its offset, size and drags, moves through its states, and runs the refreshing callback when it
// starts refreshing. Subclasses draw: prepare() builds their parts once, and setState / setPullingPercent
// change what they show (calling the base first).
class RefreshComponent : public View {
public:
    static constexpr double kFastAnimationDuration = 0.25;
    static constexpr double kSlowAnimationDuration = 0.4;

    // Makes a component of class T with its callback; T's prepare() runs before it is returned.
    template <typename T> static std::shared_ptr<T> create(std::function<void()> refreshingBlock) {
        auto component = std::make_shared<T>();
        component->refreshingBlock = std::move(refreshingBlock);
        component->prepare();
        return component;
    }

    ~RefreshComponent() override;

    std::function<void()> refreshingBlock;

    RefreshState state() const { return state_; }
    virtual void setState(RefreshState state);
    double pullingPercent() const { return pullingPercent_; }
    virtual void setPullingPercent(double percent);

    void beginRefreshing();
    virtual void endRefreshing();
    bool isRefreshing() const { return state_ == RefreshState::Refreshing || state_ == RefreshState::WillRefresh; }

    // The scroll view the component is on; null once that scroll view has let it go or is gone.
    ScrollView* scrollView() const { return scrollView_; }

    virtual void prepare() {}
    // Places the component on its scroll view (and its parts in it); runs on every layout of the scroll view.
    virtual void placeSubviews() {}

    // From the scroll view. The link is cleared from both ends: the scroll view lets go of its components when
    // it is replaced or destroyed, so a component kept by a screen never reaches a freed scroll view.
    void attachTo(ScrollView* scrollView);
    void detachFrom(const ScrollView* scrollView);
    virtual void scrollViewContentOffsetDidChange() {}
    virtual void scrollViewContentSizeDidChange() {}
    virtual void scrollViewPanStateDidChange() {}

protected:
    RefreshComponent();
    // Runs the callback on the main loop (never inside the call that started the refresh).
    void executeRefreshingCallback(double delay = 0);

private:
    RefreshState state_ = RefreshState::Idle;
    double pullingPercent_ = 0;
    ScrollView* scrollView_ = nullptr;
    std::unique_ptr<rt::Timer> callbackTimer_;
};

} // namespace ui
