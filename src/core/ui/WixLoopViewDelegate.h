#pragma once

#include <cstdint>
#include <memory>

namespace ui {
class View;
}
class WixLoopView;

// The owner of a banner carousel: it says how many items there are, makes the view of each, and hears taps.
// The carousel asks the count afresh whenever it needs it; keep it stable between reloadData calls.
class WixLoopViewDelegate {
public:
    virtual ~WixLoopViewDelegate() = default;
    virtual int64_t countOfImageForWixLoopView(WixLoopView& loopView) = 0;
    virtual std::shared_ptr<ui::View> viewForWixLoopView(WixLoopView& loopView, int64_t index) = 0;
    // The user tapped the item at the index.
    virtual void selectViewAtIndex(WixLoopView& loopView, int64_t index) {
        (void)loopView;
        (void)index;
    }
};
