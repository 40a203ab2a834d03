#pragma once

#include "platform/ui/ScrollView.h"

// The filter bar's scroll view: while the user drags it, the touches are its own; otherwise they go on to the
// bar, which turns them into segment taps.
class QuinScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;

    void touchesBegan(const ui::Touch& touch) override;
    void touchesMoved(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;
};
