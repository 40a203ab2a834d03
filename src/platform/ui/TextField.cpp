/*
 * A single-line text input whose edits are counted in user-perceived characters. walkCharacters
 * drives characterCount and byteOffsetOfCharacter with ICU's grapheme breaks, falling back to code
 * points when ICU cannot be set up. Every edit from insertText and deleteBackward passes through
 * replace, which clamps the range, asks the delegate, enforces maxLength and then posts
 * EditingChanged and the change notification. Focus changes notify the delegate, send the editing
 * events and tell Keyboard.
 */
#include "platform/ui/TextField.h"

#include "platform/rt/NotificationCenter.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Keyboard.h"

#include <cairo.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace ui {

namespace {

// Calls `each` with the byte offset that ends each character, in order, until it returns false.
template <class Each> void walkCharacters(const std::string& text, Each each) {
    // Empty text calls each zero times.
    if (text.empty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    // A root-locale character iterator finds the grapheme cluster boundaries.
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The UText reads the string's bytes in place, so the text must outlive the walk.
    UText* source = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    if (U_SUCCESS(status))
        breaks->setText(source, status);
    if (U_FAILURE(status)) {
        // Without ICU's data, the text is still walked whole, a code point at a time.
        const int32_t length = int32_t(text.size());
        for (int32_t i = 0; i < length;) {
            // U8_FWD_1 moves i past one code point, so an accent counts on its own here.
            U8_FWD_1(text.data(), i, length);
            if (!each(size_t(i)))
                break;
        }
    } else {
        // Each next() gives the byte offset where a cluster ends; DONE comes after the last one.
        for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next())
            if (!each(size_t(end)))
                break;
    }
    utext_close(source);
}

} // namespace

size_t characterCount(const std::string& text) {
    size_t n = 0;
    walkCharacters(text, [&](size_t) {
        ++n;
        return true;
    });
    return n;
}

size_t byteOffsetOfCharacter(const std::string& text, size_t character) {
    if (character == 0)
        return 0;
    size_t at = text.size(), n = 0;
    // Character k starts where character k−1 ends; e.g. for "aé" with é as two bytes, 1 gives 1
    // and 2 gives 3, and 5 runs off the end and keeps the size, 3.
    walkCharacters(text, [&](size_t end) {
        if (++n < character)
            return true;
        at = end;
        return false;
    });
    return at;
}

TextField::TextField() = default;

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
    // The intrinsic height depends on the font, so it is invalidated.
    invalidateIntrinsicContentSize();
}

void TextField::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool on) {
    secure_ = on;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    if (leftView_)
        leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_)
        addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_)
        rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_)
        addSubview(rightView_);
    setNeedsLayout();
}

bool TextField::showsView(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Always:
        return true;
    case TextFieldViewMode::WhileEditing:
        return isEditing();
    case TextFieldViewMode::UnlessEditing:
        return !isEditing();
    // Never falls here and always hides the view.
    default:
        return false;
    }
}

bool TextField::canResignFirstResponder() const {
    auto d = delegate_.lock();
    // Without a delegate the field always lets focus go; const_cast is needed because the delegate
    // takes a non-const field.
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // Layout and display are refreshed because the side-view modes and the drawing depend on
    // isEditing.
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    Keyboard::inputDidBeginEditing();
}

void TextField::didResignFirstResponder() {
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    Keyboard::inputDidEndEditing();
}

void TextField::touchesEnded(const Touch& touch) {
    Control::touchesEnded(touch);
    // Taps are ignored when the field is disabled, already editing, or lifted outside it.
    if (!isEnabled() || isEditing() || !isInsideForTouch(touch.locationIn(this)))
        return;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this))
        return;
    becomeFirstResponder();
}

bool TextField::replace(size_t location, size_t length, const std::string& replacement) {
    size_t count = characterCount(text_);
    // Positions count characters; e.g. on "abc", location 5 with length 2 becomes location 3 with
    // length 0.
    if (location > count)
        location = count;
    length = std::min(length, count - location);
    // The delegate sees the clamped range, and a refusal leaves the text unchanged.
    if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharacters(*this, location, length, replacement))
        return false;
    // The whole edit is refused rather than cut short, e.g. maxLength 5 with "abcd" plus "xy"
    // gives 6.
    if (maxLength > 0 && count - length + characterCount(replacement) > maxLength)
        return false;
    // Character positions are turned into byte offsets only after both checks pass.
    size_t from = byteOffsetOfCharacter(text_, location);
    size_t to = byteOffsetOfCharacter(text_, location + length);
    text_ = text_.substr(0, from) + replacement + text_.substr(to);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    rt::NotificationCenter::instance().post(kTextDidChangeNotification, rt::Json::object(), this);
    return true;
}

bool TextField::insertText(const std::string& text) {
    if (!isEditing() || text.empty())
        return false;
    // Text is always appended at the end; there is no cursor position.
    return replace(characterCount(text_), 0, text);
}

void TextField::deleteBackward() {
    if (!isEditing() || text_.empty())
        return;
    // The last character is removed whole, even when it spans several code points.
    replace(characterCount(text_) - 1, 1, "");
}

void TextField::pressReturn() {
    if (!isEditing())
        return;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldReturn(*this))
        return;
    // The targets are checked before the send, and the field resigns only when at least one was
    // registered.
    bool closes = hasTargets(EditingDidEndOnExit);
    sendActionsForControlEvents(EditingDidEndOnExit);
    if (closes)
        resignFirstResponder();
}

Size TextField::intrinsicContentSize() const {
    // "Ag" measures a full line height; rounded borders add 14 points, others 4, e.g. a 20-point
    // line gives 34.
    Size line = TextLayout::measure("Ag", font_);
    return {-1, line.height + (borderStyle_ == TextBorderStyle::RoundedRect ? 14 : 4)};
}

Rect TextField::textRect() const {
    Rect r = bounds();
    // Shown side views are cut off first, then the border inset of 7 points for rounded and 2 for
    // other borders is applied horizontally.
    if (leftView_ && showsView(leftViewMode))
        r = {r.x() + leftView_->frame().width(), r.y(), r.width() - leftView_->frame().width(), r.height()};
    if (rightView_ && showsView(rightViewMode))
        r.size.width -= rightView_->frame().width();
    if (borderStyle_ != TextBorderStyle::None)
        r = r.insetBy(borderStyle_ == TextBorderStyle::RoundedRect ? 7 : 2, 0);
    return r;
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_) {
        Size s = leftView_->frame().size;
        // Side views keep their own size, are centred vertically and hidden when their mode says
        // so.
        leftView_->setFrame({b.x(), b.midY() - s.height / 2, s.width, s.height});
        leftView_->setHidden(!showsView(leftViewMode));
    }
    if (rightView_) {
        Size s = rightView_->frame().size;
        rightView_->setFrame({b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height});
        rightView_->setHidden(!showsView(rightViewMode));
    }
}

void TextField::draw(cairo_t* cr, const Rect&) {
    Rect b = bounds();
    if (borderStyle_ == TextBorderStyle::Line || borderStyle_ == TextBorderStyle::Bezel ||
        borderStyle_ == TextBorderStyle::RoundedRect) {
        cairo_new_path(cr);
        // The half-point inset puts the 1-point stroke on whole pixels; only rounded borders get
        // the radius 5 and the lighter colour.
        addRoundedRect(cr, b.insetBy(0.5, 0.5), borderStyle_ == TextBorderStyle::RoundedRect ? 5 : 0);
        setSourceColor(cr, borderStyle_ == TextBorderStyle::RoundedRect ? Color::white(0.8) : Color::black());
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    TextLayout::Options o;
    o.font = font_;
    o.alignment = alignment_;
    o.numberOfLines = 1;
    o.lineBreakMode = LineBreakMode::TruncateTail;
    std::string shown = text_;
    // An empty field shows the placeholder in light grey instead.
    if (shown.empty()) {
        shown = placeholder_;
        o.color = Color::white(0.7);
    } else {
        o.color = textColor_;
        if (secure_) {
            shown.clear();
            // Secure entry shows one bullet per character, not per byte.
            for (size_t i = 0; i < characterCount(text_); ++i)
                shown += "\u2022";
        }
    }
    TextLayout::draw(cr, AttributedString(shown), textRect(), o, true);
}

} // namespace ui
