/*
 * Draws one dot per page in a row placed by the alignment and sized by sizeForNumberOfPages, and
 * turns a tap into a one-page step. Each setter clamps its input and asks for a redraw; the page
 * count and gap also invalidate the intrinsic size.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

PageControl::PageControl() = default;

PageControl::PageControl(const Rect& frame) : Control(frame) {}

Size PageControl::sizeForNumberOfPages(int n, double indicatorMargin) {
    // Zero or negative counts take no width; the height stays 37.
    if (n <= 0)
        return {0, 37};
    // At the default gap of 9, five pages take 5 * 7 + 4 * 9 = 71 wide.
    return {n * kDotSize + (n - 1) * indicatorMargin, 37};
}

void PageControl::setAlignment(Alignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void PageControl::setIndicatorMargin(double margin) {
    indicatorMargin_ = std::max(0.0, margin);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Keeps the current page valid for the new count; with zero pages it falls to 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    page = std::clamp(page, 0, std::max(0, pages_ - 1));
    if (page == current_)
        return;
    current_ = page;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSinglePage_ = on;
    setNeedsDisplay();
}

Rect PageControl::dotRect(int page) const {
    Rect b = bounds();
    double width = sizeForNumberOfPages(pages_, indicatorMargin_).width;
    double first = alignment_ == Alignment::Left    ? b.minX()
                   : alignment_ == Alignment::Right ? b.maxX() - width
                                                    : b.midX() - width / 2;
    // With centre alignment in a 100-wide control and three pages (39 wide), page 1 starts at 50 -
    // 19.5 + 16 = 46.5.
    double x = first + page * (kDotSize + indicatorMargin_);
    return {x, b.midY() - kDotSize / 2, kDotSize, kDotSize};
}

void PageControl::touchesEnded(const Touch& touch) {
    Control::touchesEnded(touch);
    if (!isEnabled() || pages_ < 2 || !bounds().contains(touch.locationIn(this)))
        return;
    double x = touch.locationIn(this).x;
    // Only the side of the current dot's centre counts, so a tap far to the right still moves one
    // page.
    int target = x < dotRect(current_).midX() ? current_ - 1 : current_ + 1;
    if (target < 0 || target >= pages_)
        return;
    setCurrentPage(target);
    sendActionsForControlEvents(ValueChanged);
}

void PageControl::draw(cairo_t* cr, const Rect&) {
    if (pages_ == 0 || (hidesForSinglePage_ && pages_ == 1))
        return;
    for (int i = 0; i < pages_; ++i) {
        Rect d = dotRect(i);
        cairo_new_path(cr);
        cairo_arc(cr, d.midX(), d.midY(), kDotSize / 2, 0, 2 * M_PI);
        setSourceColor(cr, i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        cairo_fill(cr);
    }
}

} // namespace ui
