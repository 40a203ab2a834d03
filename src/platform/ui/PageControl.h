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

    static constexpr double kDotSize = 7;
    static constexpr double kDotPitch = 16;
    // The size the dots of n pages take.
    static Size sizeForNumberOfPages(int n);
    // Centres of the dots, bounds coordinates.
    Rect dotRect(int page) const;

    Size intrinsicContentSize() const override { return sizeForNumberOfPages(pages_); }
    void touchesEnded(const Touch& touch) override;
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
};

} // namespace ui
