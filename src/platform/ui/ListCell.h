#pragma once

#include "platform/ui/ListCellHost.h"
#include "platform/ui/Touch.h"

namespace ui {

template <typename Cell> class ListCore;

// The touch handling every list cell shares. A touch that reaches the cell (no control and no gesture took it)
// highlights it; leaving the cell or a cancel (a scroll that took the finger) lets go without selecting, and
// lifting inside reports one tap to the list, which selects the item.
template <typename Base> class ListCell : public Base {
public:
    using Base::Base;

    void touchesBegan(const Touch&) override {
        tracking_ = true;
        if (highlightsOnTouch())
            showTouchHighlight(true);
    }

    void touchesMoved(const Touch& touch) override {
        if (tracking_ && !this->pointInside(touch.locationIn(this))) {
            tracking_ = false;
            showTouchHighlight(false);
        }
    }

    void touchesEnded(const Touch& touch) override {
        bool tapped = tracking_ && this->pointInside(touch.locationIn(this));
        tracking_ = false;
        showTouchHighlight(false);
        if (tapped && host_)
            host_->cellTapped(*this);
    }

    void touchesCancelled(const Touch&) override {
        tracking_ = false;
        showTouchHighlight(false);
    }

protected:
    virtual bool highlightsOnTouch() const { return host_ && host_->allowsSelection(); }
    virtual void showTouchHighlight(bool on) = 0;
    // A reused cell starts with no finger on it.
    void stopTouchTracking() { tracking_ = false; }
    ListCellHost* listHost() const { return host_; }

private:
    template <typename> friend class ListCore;
    ListCellHost* host_ = nullptr;
    bool tracking_ = false;
};

} // namespace ui
