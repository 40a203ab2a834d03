#pragma once

#include "platform/ui/TextLayer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// A whole number shown with at least minimumDigits places (leading zeros), one text layer per digit. When
// its animation starts, every digit rolls from the digit shown before to its new one (a recorded vertical
// roll per digit, later places a little longer); the number itself is there at once.
class RollingDigitsLabel : public View {
public:
    explicit RollingDigitsLabel(const Rect& frame = {});

    int64_t value() const { return value_; }
    void setValue(int64_t value);
    int minimumDigits() const { return minimumDigits_; }
    void setMinimumDigits(int n);
    Font font() const { return font_; }
    void setFont(const Font& f);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);

    // The number as shown: "000123" for 123 with six places; a minus sign before negative numbers.
    std::string text() const;
    // Rolls every digit from what was shown when the last animation started (or zeros) to the current
    // value; `finished` runs once the slowest digit has arrived, on the clock.
    void startAnimation(double duration = 1.0, std::function<void()> finished = {});
    const std::vector<std::shared_ptr<TextLayer>>& digitLayers() const { return digits_; }

    Size intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    void rebuild();
    double digitWidth() const;
    int64_t value_ = 0;
    int64_t shownBefore_ = 0;
    int minimumDigits_ = 6;
    Font font_ = Font::systemFont(35);
    Color textColor_ = Color::black();
    std::vector<std::shared_ptr<TextLayer>> digits_;
};

} // namespace ui
