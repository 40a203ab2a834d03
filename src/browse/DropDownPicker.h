#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

namespace ui {
class Button;
class LayoutConstraint;
} // namespace ui

// What the guide's two pickers share: under the filter bar they dim the page and roll a list down from the top;
// a tap on the dimmed part rolls it up again. Closed means alpha 0 and a list of no height.
//
// Every open, close and alpha change overtakes the roll-up in flight: that roll-up then ends without closing
// or calling back, so a late close never undoes what the bar did since. Opening during a roll-up rolls the
// list down again.
class DropDownPicker : public ui::View {
public:
    static constexpr double kRollDuration = 0.3;

    void attach();
    // A button sender (the dimmed background) makes the picker hear of the closing through `closedByBackground`.
    void disappear(const ui::View* sender);
    // Any alpha collapses the list at once, without animation or callback.
    void setAlpha(double alpha) override;

    const std::shared_ptr<ui::Button>& backgroundButton() const { return backgroundButton_; }
    double listHeight() const;

protected:
    // Dims the picker, lays the background button over it and the list on top, collapsed.
    void setUpDropDown(const std::shared_ptr<ui::View>& list);
    // The list has rolled up after a tap on the dimmed part.
    virtual void closedByBackground() = 0;

private:
    std::shared_ptr<ui::Button> backgroundButton_;
    std::shared_ptr<ui::LayoutConstraint> heightConstraint_;
    // Raised by every open, close and alpha change; a roll-up acts at its end only while it is still the last.
    uint64_t generation_ = 0;
    bool closing_ = false;
};
