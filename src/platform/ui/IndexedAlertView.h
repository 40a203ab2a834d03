#pragma once

#include "platform/ui/AlertView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class IndexedAlertView;

class IndexedAlertViewDelegate {
public:
    virtual ~IndexedAlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(IndexedAlertView&, int index) { (void)index; }
    virtual void didDismissWithButtonIndex(IndexedAlertView&, int index) { (void)index; }
};

// The plain alert: a cancel button (index 0 when given) and further buttons numbered after it. Any button
// closes the alert and reports its index to the delegate, once the alert has gone. While it shows, the alert
// keeps itself alive, so a caller may show it and let go.
class IndexedAlertView : public std::enable_shared_from_this<IndexedAlertView> {
public:
    static std::shared_ptr<IndexedAlertView> create(const std::string& title, const std::string& message,
                                                    std::weak_ptr<IndexedAlertViewDelegate> delegate,
                                                    const std::string& cancelButtonTitle,
                                                    const std::vector<std::string>& otherButtonTitles);
    IndexedAlertView(const std::string& title, const std::string& message,
                     std::weak_ptr<IndexedAlertViewDelegate> delegate, const std::string& cancelButtonTitle,
                     const std::vector<std::string>& otherButtonTitles);

    bool show();
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return alert_->isVisible(); }
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int numberOfButtons() const { return static_cast<int>(alert_->buttonCount()); }
    std::string buttonTitleAtIndex(int index) const { return alert_->buttonTitle(static_cast<size_t>(index)); }
    const std::shared_ptr<AlertView>& alertView() const { return alert_; }
    // Also told of the dismissal, after the delegate.
    std::function<void(int index)> onDismiss;

private:
    std::shared_ptr<AlertView> alert_;
    std::weak_ptr<IndexedAlertViewDelegate> delegate_;
    bool hasCancel_ = false;
    int clicked_ = -1;
    std::shared_ptr<IndexedAlertView> keepAlive_;
};

} // namespace ui
