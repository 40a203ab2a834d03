/*
 * A multi-line text input that wraps an inner TextView and sizes its own frame height to the text.
 * The height stays between a minimum and maximum line count and under an optional height cap. The
 * inner view's delegate is a private Relay, which forwards editing events to this view's delegate,
 * turns Return into ending the edit when that delegate asks, and refreshes the height after each
 * edit. refreshHeight measures, resizes the frame while telling the delegate before and after,
 * refits the inner view inside contentInset_, and turns inner scrolling on only once the text
 * outgrows it. Each setter that changes text, font, limits or insets calls refreshHeight.
 */
#include "platform/ui/GrowingTextView.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Passes the inner text view's events on as the growing input's own.
class GrowingTextView::Relay : public TextViewDelegate {
public:
    explicit Relay(GrowingTextView* owner) : owner_(owner) {}
    bool textViewShouldBeginEditing(TextView&) override {
        auto d = owner_->delegate();
        // With no delegate, editing is allowed.
        return !d || d->growingTextViewShouldBeginEditing(*owner_);
    }
    void textViewDidBeginEditing(TextView&) override {
        if (auto d = owner_->delegate())
            d->growingTextViewDidBeginEditing(*owner_);
    }
    void textViewDidEndEditing(TextView&) override {
        if (auto d = owner_->delegate())
            d->growingTextViewDidEndEditing(*owner_);
    }
    bool textViewShouldChangeText(TextView& tv, size_t, size_t, const std::string& replacement) override {
        if (!tv.text().empty() || !replacement.empty()) {
            // Only a replacement that is exactly "\n" counts as the Return key; pasted text
            // containing newlines goes through unchanged.
            if (replacement == "\n") {
                auto d = owner_->delegate();
                if (d && d->growingTextViewShouldReturn(*owner_)) {
                    tv.resignFirstResponder();
                    // Returning false keeps the newline out of the text.
                    return false;
                }
            }
        }
        return true;
    }
    void textViewDidChange(TextView&) override {
        // The height settles before the delegate hears of the change, so it sees the final frame.
        owner_->refreshHeight();
        owner_->setNeedsDisplay();
        if (auto d = owner_->delegate())
            d->growingTextViewDidChange(*owner_);
    }

private:
    GrowingTextView* owner_; // the owner holds the relay and outlives it
};

GrowingTextView::GrowingTextView(const Rect& frame) : View(frame) {
    // The constructor does not call refreshHeight, so the height stays as given until the first
    // setter or edit.
    textView_ = std::make_shared<TextView>();
    textView_->setFont(Font::systemFont(13));
    // Scrolling starts off; refreshHeight turns it on once the text overflows.
    textView_->setScrollEnabled(false);
    relay_ = std::make_shared<Relay>(this);
    textView_->setDelegate(relay_);
    addSubview(textView_);
    // The inner view sits inside the content insets from the start.
    textView_->setFrame(bounds().inset(contentInset_));
}

GrowingTextView::~GrowingTextView() = default;

void GrowingTextView::setText(const std::string& text) {
    textView_->setText(text);
    refreshHeight();
    setNeedsDisplay();
}

void GrowingTextView::setFont(const Font& font) {
    textView_->setFont(font);
    refreshHeight();
}

void GrowingTextView::setMinNumberOfLines(int n) {
    // At least one line. A minimum above the maximum is settled in measuredHeight, where the
    // minimum wins.
    minLines_ = std::max(1, n);
    refreshHeight();
}

void GrowingTextView::setMaxNumberOfLines(int n) {
    maxLines_ = std::max(1, n);
    refreshHeight();
}

void GrowingTextView::setMaxHeight(double h) {
    maxHeight_ = h;
    refreshHeight();
}

void GrowingTextView::setContentInset(const EdgeInsets& in) {
    contentInset_ = in;
    // Besides the layout request, the inner frame is refitted at once by refreshHeight when the
    // height changes.
    setNeedsLayout();
    refreshHeight();
}

bool GrowingTextView::becomeFirstResponder() {
    return textView_->becomeFirstResponder();
}
bool GrowingTextView::resignFirstResponder() {
    return textView_->resignFirstResponder();
}
bool GrowingTextView::isFirstResponder() const {
    return textView_->isFirstResponder();
}

bool GrowingTextView::insertText(const std::string& text) {
    return textView_->insertText(text);
}
void GrowingTextView::deleteBackward() {
    textView_->deleteBackward();
}

double GrowingTextView::heightForLines(int lines) const {
    // Measures a throwaway TextView with the same font and container inset, holding `lines` lines
    // of "M" at the current inner width; 3 lines gives "M\nM\nM". Each call builds and lays out a
    // fresh view, so every measurement lays out text three times. The result includes the top and
    // bottom content insets.
    TextView probe;
    probe.setFont(textView_->font());
    probe.setTextContainerInset(textView_->textContainerInset());
    std::string text = "M";
    for (int i = 1; i < lines; ++i)
        text += "\nM";
    probe.setText(text);
    double width = bounds().width() - contentInset_.left - contentInset_.right;
    return probe.contentHeightForWidth(width) + contentInset_.top + contentInset_.bottom;
}

double GrowingTextView::measuredHeight() const {
    // The width comes from the current bounds, so the measured height depends on the frame width
    // the caller set.
    double width = bounds().width() - contentInset_.left - contentInset_.right;
    double wanted = textView_->contentHeightForWidth(width) + contentInset_.top + contentInset_.bottom;
    double low = heightForLines(minLines_);
    double high = heightForLines(maxLines_);
    // Only a positive maxHeight_ caps the height.
    if (maxHeight_ > 0)
        high = std::min(high, maxHeight_);
    // Keeps the clamp range valid. If three minimum lines need 60 but the cap is 40, the range
    // becomes 60 to 60.
    high = std::max(high, low);
    return std::clamp(wanted, low, high);
}

void GrowingTextView::refreshHeight() {
    double h = measuredHeight();
    // The 0.01 tolerance avoids resizing over rounding noise.
    bool resized = std::abs(h - frame().height()) >= 0.01;
    if (resized) {
        if (auto d = delegate())
            d->growingTextViewWillChangeHeight(*this, h);
        Rect f = frame();
        // Only the height changes; the origin stays where it is.
        setFrame({f.x(), f.y(), f.width(), h});
        // The inner view is refitted right away instead of waiting for layoutSubviews.
        textView_->setFrame(bounds().inset(contentInset_));
    }
    // Once the text is taller than the view, it scrolls inside it (also while the height stays at its cap).
    textView_->setScrollEnabled(textView_->contentHeight() > textView_->bounds().height() + 0.01);
    // The did-change call comes after the scrolling state has settled.
    if (resized)
        if (auto d = delegate())
            d->growingTextViewDidChangeHeight(*this, h);
}

void GrowingTextView::layoutSubviews() {
    // Same fit as in refreshHeight: the inner view fills the bounds minus contentInset_.
    textView_->setFrame(bounds().inset(contentInset_));
}

void GrowingTextView::draw(cairo_t* cr, const Rect&) {
    // The placeholder shows only when the text is empty and a placeholder is set.
    if (!textView_->text().empty() || placeholder.empty())
        return;
    TextLayout::Options o;
    o.font = textView_->font();
    o.color = placeholderColor;
    o.numberOfLines = 1;
    // Insetting twice puts the placeholder where the first typed line would start, and it is
    // limited to one line.
    Rect r = bounds().inset(contentInset_).inset(textView_->textContainerInset());
    TextLayout::draw(cr, AttributedString(placeholder), r, o, false);
}

} // namespace ui
