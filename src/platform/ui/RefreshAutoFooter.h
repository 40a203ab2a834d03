#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/RefreshComponent.h"

#include <map>
#include <string>

namespace ui {

class Label;

// The load-more footer: it sits below the content and starts refreshing by itself when the user scrolls to
// the end (once per arrival there: it must leave the end, or the content grow, before it fires again), or when
// a drag that began at the end is released there (after a failed page, say) or pulls up a list shorter than the
// view. One drag asks at most once. A hidden footer, one already refreshing and one with no more data never fire.
// While shown it adds its height to the bottom inset. It shows a line of text for its state and a spinner while
// refreshing.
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

    // The text shown in a state (idle, refreshing, no more data have texts of their own by default).
    void setTitle(const std::string& title, RefreshState state);
    std::string titleFor(RefreshState state) const;
    void setActivityIndicatorViewStyle(ActivityIndicatorStyle style);
    const std::shared_ptr<Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ActivityIndicatorView>& loadingView() const { return spinner_; }

    bool automaticallyRefresh = true;
    // How much of the footer must be in view (1.0 = all of it).
    double triggerAutomaticallyRefreshPercent = 1.0;

private:
    void syncInset();
    bool atEnd() const;
    // At the end, or a list shorter than the view: where a pull up asks for more.
    bool pullable() const;
    std::shared_ptr<Label> stateLabel_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::map<RefreshState, std::string> titles_;
    bool insetApplied_ = false;
    bool wasAtEnd_ = false;
    bool dragBeganAtEnd_ = false;
    bool firedInDrag_ = false;
};

} // namespace ui
