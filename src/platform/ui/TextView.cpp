/*
 * Implements a scrolling multi-line text view whose text is drawn by a child content view sized to
 * the laid-out text. Each change that alters the text's size goes through textDidChangeShape,
 * which measures with TextLayout, resizes the content and scroll size, clamps the offset, and
 * follows the caret while editing; colour and alignment changes only redraw. Editing means being
 * first responder. replace is the one edit path: it asks the delegate first, then tells it and the
 * notification center afterwards. insertText and deleteBackward always act at the end of the text.
 * The caret is drawn by the content view as a filled bar in the tint colour.
 */
#include "platform/ui/TextView.h"

#include "platform/rt/NotificationCenter.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Keyboard.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

// The text itself: a view as large as the text that the scroll view moves, so scrolling never redraws it.
class TextView::Content : public View {
public:
    // The content takes no touches itself, so they go to the text view.
    explicit Content(const TextView* owner) : owner_(owner) { setUserInteractionEnabled(false); }
    void draw(cairo_t* cr, const Rect&) override { owner_->drawContent(cr); }

private:
    const TextView* owner_; // the text view holds its content view and outlives it
};

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    // content_ must exist before textDidChangeShape, which sizes and redraws it.
    content_ = std::make_shared<Content>(this);
    addSubview(content_);
    textDidChangeShape();
}

TextView::~TextView() = default;

void TextView::setText(const std::string& text) {
    text_ = text;
    // Clearing the styled text makes displayedText fall back to the plain string.
    attributed_.reset();
    textDidChangeShape();
}

void TextView::setAttributedText(AttributedString text) {
    // text_ keeps the styled string's characters, so text(), editing and the caret work on it.
    text_ = text.string();
    attributed_ = std::move(text);
    textDidChangeShape();
}

AttributedString TextView::displayedText() const {
    return attributed_ ? *attributed_ : AttributedString(text_);
}

void TextView::setFont(const Font& font) {
    font_ = font;
    textDidChangeShape();
}

void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    // Colour does not change the text's size, so only a redraw is needed.
    content_->setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    content_->setNeedsDisplay();
}

void TextView::setTextContainerInset(const EdgeInsets& in) {
    containerInset_ = in;
    textDidChangeShape();
}

void TextView::setContentInset(const EdgeInsets& in) {
    // The content inset narrows the wrap width, so the text is measured again.
    ScrollView::setContentInset(in);
    textDidChangeShape();
}

TextLayout::Options TextView::options(double width) const {
    TextLayout::Options o;
    o.font = font_;
    o.color = textColor_;
    o.alignment = alignment_;
    // The text has no line limit and wraps at words. The width is at least 1, so maxWidth stays
    // positive and makeLayout always wraps.
    o.numberOfLines = 0;
    o.lineBreakMode = LineBreakMode::WordWrap;
    o.maxWidth = std::max(1.0, width);
    return o;
}

// The width the lines wrap in.
double TextView::textWidth() const {
    EdgeInsets in = contentInset();
    return bounds().width() - containerInset_.left - containerInset_.right - in.left - in.right;
}

double TextView::contentHeightForWidth(double width) const {
    EdgeInsets in = contentInset();
    // The same margins textWidth subtracts, taken from the given width instead of the bounds.
    double inner = width - containerInset_.left - containerInset_.right - in.left - in.right;
    // An empty text still takes one line, where the caret stands.
    AttributedString measured = displayedText();
    // A trailing newline's empty last line has no glyph to measure, so "M" stands on it: "hi\n"
    // measures as two lines.
    if (text_.empty() || text_.back() == '\n')
        measured.append("M");
    double h = TextLayout::measure(measured, options(inner)).height;
    // The container and content insets are added back on both vertical sides.
    return h + containerInset_.top + containerInset_.bottom + in.top + in.bottom;
}

double TextView::contentHeight() const {
    return contentHeightForWidth(bounds().width());
}

Size TextView::sizeThatFits(Size size) const {
    // A width of zero or less falls back to the view's current width.
    double w = size.width > 0 ? size.width : bounds().width();
    return {w, contentHeightForWidth(w)};
}

Rect TextView::caretRect() const {
    // The caret always stands at the byte length of the text, its end.
    Rect at = TextLayout::caretRect(displayedText(), options(textWidth()), text_.size());
    if (at.height() <= 0) // nothing laid out yet: one line of the font
        at = {0, 0, 0, TextLayout::measure("M", font_).height};
    // The rect is moved by the container inset into content coordinates and widened to
    // kCaretWidth.
    return {containerInset_.left + at.x(), containerInset_.top + at.y(), kCaretWidth, at.height()};
}

void TextView::scrollCaretToVisible(bool animated) {
    // The view has no height yet, so there is nothing to scroll into.
    if (bounds().height() <= 0)
        return;
    // The caret's line with the container's margins around it; on the last line, down to the text's end.
    Rect caret = caretRect();
    double top = std::max(0.0, caret.minY() - containerInset_.top);
    double bottom = caret.maxY() + containerInset_.bottom;
    // Within 1 point of the content's end, the rect runs to the very bottom, so the bottom margin
    // shows too.
    if (bottom >= contentSize().height - 1)
        bottom = contentSize().height;
    scrollRectToVisible({caret.x(), top, caret.width(), bottom - top}, animated);
}

void TextView::textDidChangeShape() {
    EdgeInsets in = contentInset();
    // The content spans the bounds minus the content inset. contentHeight includes that inset, so
    // it is subtracted from the height as well.
    double width = std::max(0.0, bounds().width() - in.left - in.right);
    // Not laid out yet: nothing to wrap the text in.
    double height = width > 0 ? std::max(0.0, contentHeight() - in.top - in.bottom) : 0;
    setContentSize({width, height});
    content_->setFrame({0, 0, width, height});
    content_->setNeedsDisplay();
    // Text that got shorter leaves no empty scroll below it (a finger's drag is left alone).
    if (!isDragging() && !isDecelerating()) {
        Point lo = minContentOffset(), hi = maxContentOffset();
        Point now = contentOffset();
        // The offset is clamped into the scrollable range, and set only if clamping moved it.
        Point kept{std::clamp(now.x, lo.x, hi.x), std::clamp(now.y, lo.y, hi.y)};
        if (!(kept == now))
            setContentOffset(kept);
    }
    if (isEditing())
        scrollCaretToVisible();
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // A new width rewraps the text.
    textDidChangeShape();
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate_.lock();
    // With no delegate, editing may always end. The const_cast exists because the delegate takes a
    // non-const view.
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    content_->setNeedsDisplay(); // the caret shows
    scrollCaretToVisible();
    if (auto d = delegate_.lock())
        d->textViewDidBeginEditing(*this);
    // The redraw, scroll and delegate call come before the keyboard is told.
    Keyboard::inputDidBeginEditing();
}

void TextView::didResignFirstResponder() {
    content_->setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textViewDidEndEditing(*this);
    Keyboard::inputDidEndEditing();
}

void TextView::touchesEnded(const Touch& touch) {
    // Taps on a view that is not editable, or is already editing, get the scroll view's handling.
    // A tap that starts editing does not.
    if (!editable_ || isEditing())
        return ScrollView::touchesEnded(touch);
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this))
        return;
    becomeFirstResponder();
}

bool TextView::replace(size_t location, size_t length, const std::string& replacement) {
    size_t count = characterCount(text_);
    // Character counts are clamped before the delegate sees them: with 5 characters, location 7
    // and length 3 become 5 and 0.
    location = std::min(location, count);
    length = std::min(length, count - location);
    if (auto d = delegate_.lock(); d && !d->textViewShouldChangeText(*this, location, length, replacement))
        return false;
    // The character positions are turned into byte offsets into the UTF-8 text.
    size_t from = byteOffsetOfCharacter(text_, location), to = byteOffsetOfCharacter(text_, location + length);
    text_ = text_.substr(0, from) + replacement + text_.substr(to);
    attributed_.reset(); // typed text is plain
    textDidChangeShape();
    if (auto d = delegate_.lock())
        d->textViewDidChange(*this);
    // The notification carries an empty object and this view as its sender.
    rt::NotificationCenter::instance().post(kTextDidChangeNotification, rt::Json::object(), this);
    // The owner may have resized the view meanwhile (a growing input): the caret stays in sight either way.
    if (isEditing())
        scrollCaretToVisible();
    return true;
}

bool TextView::insertText(const std::string& text) {
    if (!isEditing() || text.empty())
        return false;
    // Text is always appended at the end, whatever the caret's position.
    return replace(characterCount(text_), 0, text);
}

void TextView::deleteBackward() {
    if (!isEditing() || text_.empty())
        return;
    // Removes the last character, not the last byte. The empty check above keeps count - 1 from
    // wrapping below zero.
    replace(characterCount(text_) - 1, 1, "");
}

void TextView::drawContent(cairo_t* cr) const {
    Rect all{0, 0, content_->width(), content_->height()};
    // The content's origin is 0, 0, so the rect drawn here and caretRect share coordinates.
    Rect r = all.inset(containerInset_);
    TextLayout::draw(cr, displayedText(), r, options(r.width()), false);
    if (isEditing()) {
        Rect caret = caretRect();
        setSourceColor(cr, tintColor());
        cairo_rectangle(cr, caret.x(), caret.y(), caret.width(), caret.height());
        cairo_fill(cr);
    }
}

} // namespace ui
