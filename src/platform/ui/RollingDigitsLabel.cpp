/*
 * Shows a signed whole number as one masked, centred text layer per character, rebuilding every
 * layer whenever the value, place count or font changes. Layout lines the layers up at equal
 * widths around the bounds' centre. An animation rolls each digit's contents offset from the digit
 * recorded at the previous start to the new one.
 */
#include "platform/ui/RollingDigitsLabel.h"

#include "platform/ui/TextLayout.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cctype>
#include <fmt/core.h>

namespace ui {

namespace {
std::string digitsOf(int64_t value, int places) {
    // Negates value+1 first so that INT64_MIN does not overflow: -(INT64_MIN+1) is INT64_MAX, and
    // adding one gives 2^63 as unsigned.
    uint64_t magnitude = value < 0 ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    // Zero-padded to at least `places` digits, with the minus sign outside the padding, so -5 with
    // six places is "-000005".
    std::string body = fmt::format("{:0{}d}", magnitude, std::max(1, places));
    return value < 0 ? "-" + body : body;
}
} // namespace

RollingDigitsLabel::RollingDigitsLabel(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    rebuild();
}

void RollingDigitsLabel::setValue(int64_t value) {
    value_ = value;
    rebuild();
}

void RollingDigitsLabel::setMinimumDigits(int n) {
    minimumDigits_ = std::max(1, n);
    rebuild();
}

void RollingDigitsLabel::setFont(const Font& f) {
    font_ = f;
    rebuild();
}

void RollingDigitsLabel::setTextColor(const Color& c) {
    textColor_ = c;
    // Only the colour changes in place; the other setters rebuild every layer.
    for (auto& d : digits_)
        d->setForegroundColor(c);
}

std::string RollingDigitsLabel::text() const {
    return digitsOf(value_, minimumDigits_);
}

double RollingDigitsLabel::digitWidth() const {
    // Every character, the minus sign included, takes the width of "0", so the label keeps its
    // width as digits change.
    return TextLayout::measure("0", font_).width;
}

void RollingDigitsLabel::rebuild() {
    for (auto& d : digits_)
        d->removeFromSuperlayer();
    digits_.clear();
    for (char c : text()) {
        auto layer = std::make_shared<TextLayer>();
        layer->setString(std::string(1, c));
        layer->setFont(font_);
        layer->setForegroundColor(textColor_);
        layer->setAlignment(TextAlignment::Center);
        layer->name = "digit";
        layer->setMasksToBounds(true);
        this->layer()->addSublayer(layer);
        digits_.push_back(layer);
    }
    // The character count may have changed, so size and layout are both recomputed.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

Size RollingDigitsLabel::intrinsicContentSize() const {
    return {digitWidth() * double(text().size()), TextLayout::measure("0", font_).height};
}

void RollingDigitsLabel::layoutSubviews() {
    Transaction::performWithoutAnimation([&] {
        Rect b = bounds();
        double w = digitWidth(), h = TextLayout::measure("0", font_).height;
        // Centred horizontally: four digits 20 wide in bounds whose midX is 100 start at x = 60.
        double x = b.midX() - w * double(digits_.size()) / 2;
        for (size_t i = 0; i < digits_.size(); ++i)
            digits_[i]->setFrame({x + w * double(i), b.midY() - h / 2, w, h});
    });
}

void RollingDigitsLabel::startAnimation(double duration, std::function<void()> finished) {
    // Padded to the current text's length, so 42 shown before and 1234 now, with six places, give
    // "000042" and "001234".
    std::string from = digitsOf(shownBefore_, int(text().size()));
    std::string to = text();
    if (from.size() != to.size())
        from = std::string(to.size() - std::min(to.size(), from.size()), '0') + from;
    // Recorded at the start, so a later call rolls from this value even if this roll has not
    // finished.
    shownBefore_ = value_;
    // Lays out first, so pending frame changes are not part of the transaction opened below.
    layoutIfNeeded();
    Transaction::begin();
    Transaction::setCompletionBlock(std::move(finished));
    double h = TextLayout::measure("0", font_).height;
    for (size_t i = 0; i < digits_.size(); ++i) {
        // A minus sign or any other non-digit rolls as if it were 0.
        int a = std::isdigit(static_cast<unsigned char>(from[i])) ? from[i] - '0' : 0;
        int b = std::isdigit(static_cast<unsigned char>(to[i])) ? to[i] - '0' : 0;
        // The strip of digits 0-9 slides by one line per digit; later places roll a little longer.
        auto roll = Animation::basic("contentsOffset.y", -a * h, -b * h, duration * (1 + 0.1 * double(i)));
        roll.timing = TimingFunction::EaseOut;
        digits_[i]->addAnimation(roll, "roll");
    }
    Transaction::commit();
}

} // namespace ui
