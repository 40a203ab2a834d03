#include "platform/ui/TextView.h"

#include "platform/rt/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>

namespace ui {

TextView::TextView() = default;

TextView::TextView(const Rect& frame) : View(frame) {}

void TextView::setText(const std::string& text) {
    text_ = text;
    attributed_.reset();
    setNeedsDisplay();
}

void TextView::setAttributedText(AttributedString text) {
    text_ = text.string();
    attributed_ = std::move(text);
    setNeedsDisplay();
}

AttributedString TextView::displayedText() const { return attributed_ ? *attributed_ : AttributedString(text_); }

void TextView::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextView::setTextContainerInset(const EdgeInsets& in) {
    containerInset_ = in;
    setNeedsDisplay();
}

void TextView::setContentInset(const EdgeInsets& in) {
    contentInset_ = in;
    setNeedsDisplay();
}

TextLayout::Options TextView::options(double width) const {
    TextLayout::Options o;
    o.font = font_;
    o.color = textColor_;
    o.alignment = alignment_;
    o.numberOfLines = 0;
    o.lineBreakMode = LineBreakMode::WordWrap;
    o.maxWidth = std::max(1.0, width);
    return o;
}

double TextView::contentHeightForWidth(double width) const {
    double inner = width - containerInset_.left - containerInset_.right - contentInset_.left - contentInset_.right;
    // An empty text still takes one line, where the caret stands.
    AttributedString measured = displayedText();
    if (text_.empty() || text_.back() == '\n')
        measured.append("M");
    double h = TextLayout::measure(measured, options(inner)).height;
    return h + containerInset_.top + containerInset_.bottom + contentInset_.top + contentInset_.bottom;
}

double TextView::contentHeight() const { return contentHeightForWidth(bounds().width()); }

Size TextView::sizeThatFits(Size size) const {
    double w = size.width > 0 ? size.width : bounds().width();
    return {w, contentHeightForWidth(w)};
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate_.lock();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    if (auto d = delegate_.lock())
        d->textViewDidBeginEditing(*this);
    Keyboard::inputDidBeginEditing();
}

void TextView::didResignFirstResponder() {
    if (auto d = delegate_.lock())
        d->textViewDidEndEditing(*this);
    Keyboard::inputDidEndEditing();
}

void TextView::touchesEnded(const Touch& touch) {
    if (!editable_ || isEditing())
        return View::touchesEnded(touch);
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this))
        return;
    becomeFirstResponder();
}

bool TextView::replace(size_t location, size_t length, const std::string& replacement) {
    size_t count = characterCount(text_);
    location = std::min(location, count);
    length = std::min(length, count - location);
    if (auto d = delegate_.lock(); d && !d->textViewShouldChangeText(*this, location, length, replacement))
        return false;
    size_t from = byteOffsetOfCharacter(text_, location), to = byteOffsetOfCharacter(text_, location + length);
    text_ = text_.substr(0, from) + replacement + text_.substr(to);
    attributed_.reset(); // typed text is plain
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textViewDidChange(*this);
    rt::NotificationCenter::instance().post(kTextDidChangeNotification, rt::Json::object(), this);
    return true;
}

bool TextView::insertText(const std::string& text) {
    if (!isEditing() || text.empty())
        return false;
    return replace(characterCount(text_), 0, text);
}

void TextView::deleteBackward() {
    if (!isEditing() || text_.empty())
        return;
    replace(characterCount(text_) - 1, 1, "");
}

void TextView::draw(cairo_t* cr, const Rect&) {
    Rect r = bounds().inset(contentInset_).inset(containerInset_);
    TextLayout::draw(cr, displayedText(), r, options(r.width()), false);
}

} // namespace ui
