#pragma once

#include "platform/ui/RefreshComponent.h"

namespace ui {

// The pull-to-refresh header: it sits above the content. Pulling it fully into view (while the finger is down)
// turns it to pulling; letting go then starts refreshing: the top inset grows by its height so it stays in
// view, and the refreshing callback runs kFastAnimationDuration later. endRefreshing() gives the inset back.
// Subclasses draw the states and the pull percentage (1.0 = the header's full height).
class RefreshHeader : public RefreshComponent {
public:
    static constexpr double kDefaultHeight = 54;

    RefreshHeader();
    ~RefreshHeader() override;

    void prepare() override;
    void placeSubviews() override;
    void setState(RefreshState state) override;
    void scrollViewContentOffsetDidChange() override;

private:
    double insetTopDelta_ = 0;
    std::unique_ptr<rt::Timer> resetTimer_;
};

} // namespace ui
