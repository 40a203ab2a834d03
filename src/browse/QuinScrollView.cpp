/*
 * Hands each touch to ui::ScrollView's handling only while no drag is under way; during a drag,
 * the three overrides drop it.
 */
#include "browse/QuinScrollView.h"

void QuinScrollView::touchesBegan(const ui::Touch& touch) {
    if (!isDragging())
        ui::ScrollView::touchesBegan(touch);
}

void QuinScrollView::touchesMoved(const ui::Touch& touch) {
    if (!isDragging())
        ui::ScrollView::touchesMoved(touch);
}

void QuinScrollView::touchesEnded(const ui::Touch& touch) {
    if (!isDragging())
        ui::ScrollView::touchesEnded(touch);
}
