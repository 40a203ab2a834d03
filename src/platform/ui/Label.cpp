/*
 * Lays out text through TextLayout, with options built from the label's settings, and caches
 * measurements. Any change that can alter the size goes through changed, which drops both caches,
 * redraws and marks the intrinsic size stale; colour and alignment only redraw.
 * intrinsicContentSize wraps at preferredMaxLayoutWidth for multi-line labels. heightForWidth
 * keeps the height for one width, and draw lays the text out at the bounds' width.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <limits>

namespace ui {

Label::Label() {
    setUserInteractionEnabled(false);
}

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void Label::changed() {
    intrinsicCache_.reset();
    heightCache_.reset();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void Label::setText(const std::string& text) {
    // Setting the same plain text does nothing, but plain text set over attributed text always
    // switches back to plain.
    if (text == text_ && !attributed_)
        return;
    text_ = text;
    attributed_.reset();
    changed();
}

void Label::setAttributedText(AttributedString text) {
    // The plain text mirrors the runs' string, so text() matches what is shown.
    text_ = text.string();
    attributed_ = std::move(text);
    changed();
}

void Label::setFont(const Font& font) {
    font_ = font;
    changed();
}

void Label::setLineSpacing(double spacing) {
    // Negative spacing is clamped to 0.
    lineSpacing_ = std::max(0.0, spacing);
    changed();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
    // A negative count is clamped to 0, which means as many lines as needed.
    numberOfLines_ = std::max(0, n);
    changed();
}

void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    changed();
}

void Label::setPreferredMaxLayoutWidth(double w) {
    preferredMaxLayoutWidth_ = w;
    changed();
}

AttributedString Label::displayedText() const {
    return attributed_ ? *attributed_ : AttributedString(text_);
}

TextLayout::Options Label::layoutOptions(double maxWidth) const {
    TextLayout::Options o;
    o.font = font_;
    o.color = textColor_;
    o.alignment = alignment_;
    o.numberOfLines = numberOfLines_;
    o.lineBreakMode = lineBreakMode_;
    o.maxWidth = maxWidth;
    o.lineSpacing = lineSpacing_;
    // A truncating mode on a multi-line label with no width to fit has no edge to truncate at, so
    // it wraps by words instead.
    if (numberOfLines_ != 1 &&
        (lineBreakMode_ == LineBreakMode::TruncateTail || lineBreakMode_ == LineBreakMode::TruncateHead ||
         lineBreakMode_ == LineBreakMode::TruncateMiddle) &&
        maxWidth <= 0)
        o.lineBreakMode = LineBreakMode::WordWrap;
    return o;
}

Size Label::intrinsicContentSize() const {
    if (!intrinsicCache_) {
        // A single-line label measures unwrapped; a multi-line one wraps at
        // preferredMaxLayoutWidth, where 0 means no wrapping.
        double wrap = numberOfLines_ != 1 ? preferredMaxLayoutWidth_ : 0;
        intrinsicCache_ = TextLayout::measure(displayedText(), layoutOptions(wrap));
    }
    return *intrinsicCache_;
}

double Label::heightForWidth(double width) const {
    // One line, or no usable width, falls back to the intrinsic height.
    if (numberOfLines_ == 1 || width <= 0)
        return intrinsicContentSize().height;
    // Only the last width is kept, so alternating between two widths measures each time.
    if (!heightCache_ || heightCache_->first != width)
        heightCache_ = std::make_pair(width, TextLayout::measure(displayedText(), layoutOptions(width)).height);
    return heightCache_->second;
}

Size Label::sizeThatFits(Size size) const {
    // This result is not cached; each call measures anew.
    double wrap = numberOfLines_ != 1 && size.width > 0 ? size.width : 0;
    return TextLayout::measure(displayedText(), layoutOptions(wrap));
}

void Label::draw(cairo_t* cr, const Rect& rect) {
    (void)rect;
    // Laid out at the bounds' width, so truncation and wrapping follow the view's real size.
    TextLayout::draw(cr, displayedText(), bounds(), layoutOptions(bounds().width()), true);
}

} // namespace ui
