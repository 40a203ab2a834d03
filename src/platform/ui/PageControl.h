#pragma once

#include "platform/ui/Control.h"

namespace ui {

// A row of page dots, the current one highlighted. A tap left or right of the current dot moves one page
// that way and sends value-changed.
class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int page); // clamped, no event
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool on);
    Color pageIndicatorTintColor = Color::white(1, 0.2);
    Color currentPageIndicatorTintColor = Color::white();

    // Where the row of dots sits across the control.
    enum class Alignment { Left, Center, Right };
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    // The gap between two neighbouring dots.
    double indicatorMargin() const { return indicatorMargin_; }
    void setIndicatorMargin(double margin);

    static constexpr double kDotSize = 7;
    static constexpr double kDotPitch = 16;
    // The size the dots of n pages take, at the default gap or a given one.
    static Size sizeForNumberOfPages(int n, double indicatorMargin = kDotPitch - kDotSize);
    // The square of a dot, bounds coordinates.
    Rect dotRect(int page) const;

    Size intrinsicContentSize() const override { return sizeForNumberOfPages(pages_, indicatorMargin_); }
    void touchesEnded(const Touch& touch) override;
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Alignment alignment_ = Alignment::Center;
    double indicatorMargin_ = kDotPitch - kDotSize;
};

} // namespace ui
