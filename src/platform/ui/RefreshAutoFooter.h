#pragma once

#include "platform/ui/RefreshComponent.h"

namespace ui {

// The load-more footer: it sits below the content and starts refreshing by itself when the user scrolls to
// the end (once per arrival there: it must leave the end, or the content grow, before it fires again), or when
// a drag pulls up a list shorter than the view. A hidden footer, one already refreshing and one with no more
// data never fire. While shown it adds its height to the bottom inset.
class RefreshAutoFooter : public RefreshComponent {
public:
    static constexpr double kDefaultHeight = 44;

    void prepare() override;
    void placeSubviews() override;
    void setState(RefreshState state) override;
    void scrollViewContentOffsetDidChange() override;
    void scrollViewContentSizeDidChange() override;
    void scrollViewPanStateDidChange() override;

    void endRefreshingWithNoMoreData() { setState(RefreshState::NoMoreData); }
    void resetNoMoreData() { setState(RefreshState::Idle); }

    bool automaticallyRefresh = true;
    // How much of the footer must be in view (1.0 = all of it).
    double triggerAutomaticallyRefreshPercent = 1.0;

private:
    void syncInset();
    bool atEnd() const;
    bool insetApplied_ = false;
    bool wasAtEnd_ = false;
};

} // namespace ui
