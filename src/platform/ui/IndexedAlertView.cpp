/*
 * Wraps an AlertView so its buttons report by index: a non-empty cancel title is button 0 and the
 * other titles follow it. Each button's action goes through dismissWithClickedButtonIndex, which
 * records the index, tells the delegate of the click and dismisses. The AlertView's dismiss
 * handler then reports that recorded index to the delegate and to onDismiss. show takes a strong
 * reference to the object itself, and the dismiss handler releases it, so the object outlives the
 * caller's handle while it is shown.
 */
#include "platform/ui/IndexedAlertView.h"

namespace ui {

std::shared_ptr<IndexedAlertView> IndexedAlertView::create(const std::string& title, const std::string& message,
                                                           std::weak_ptr<IndexedAlertViewDelegate> delegate,
                                                           const std::string& cancelButtonTitle,
                                                           const std::vector<std::string>& otherButtonTitles) {
    // Built through make_shared, because show can only keep an object alive when a shared_ptr
    // already owns it.
    return std::make_shared<IndexedAlertView>(title, message, std::move(delegate), cancelButtonTitle,
                                              otherButtonTitles);
}

IndexedAlertView::IndexedAlertView(const std::string& title, const std::string& message,
                                   std::weak_ptr<IndexedAlertViewDelegate> delegate,
                                   const std::string& cancelButtonTitle,
                                   const std::vector<std::string>& otherButtonTitles)
    : alert_(AlertView::create(title, message)), delegate_(std::move(delegate)) {
    std::vector<std::string> titles;
    if (!cancelButtonTitle.empty()) {
        hasCancel_ = true;
        titles.push_back(cancelButtonTitle);
    }
    titles.insert(titles.end(), otherButtonTitles.begin(), otherButtonTitles.end());
    alert_->transitionStyle = AlertTransitionStyle::Bounce;
    for (size_t i = 0; i < titles.size(); ++i) {
        int index = static_cast<int>(i);
        // Each button captures its own index and a raw this; the alert owns these closures, and
        // this object owns the alert.
        alert_->addButton(titles[i], hasCancel_ && i == 0 ? AlertButtonType::Cancel : AlertButtonType::Default,
                          [this, index](AlertView&) { dismissWithClickedButtonIndex(index, true); });
    }
    alert_->didDismissHandler = [this](AlertView&) {
        auto keep = std::move(keepAlive_); // the last owner may be this very reference
        keepAlive_.reset();
        // The delegate and onDismiss both see clicked_, which stays -1 unless a button's index was
        // recorded during this showing.
        if (auto d = delegate_.lock())
            d->didDismissWithButtonIndex(*this, clicked_);
        if (onDismiss)
            onDismiss(clicked_);
    };
}

bool IndexedAlertView::show() {
    // Cleared first, so an alert shown again does not report the previous choice.
    clicked_ = -1;
    if (!alert_->show())
        return false;
    // The self-reference is taken only when a shared_ptr owns the object, because otherwise
    // shared_from_this would throw.
    if (!weak_from_this().expired())
        keepAlive_ = shared_from_this();
    return true;
}

void IndexedAlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    // The call is ignored while the alert is not showing.
    if (!alert_->isVisible())
        return;
    // Recorded before the delegate hears of the click and before dismissing, so the dismiss
    // handler reports this same index.
    clicked_ = index;
    if (auto d = delegate_.lock())
        d->clickedButtonAtIndex(*this, index);
    alert_->dismiss(animated);
}

} // namespace ui
