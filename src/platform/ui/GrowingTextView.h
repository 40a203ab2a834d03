#pragma once

#include "platform/ui/GrowingTextViewDelegate.h"
#include "platform/ui/TextView.h"

namespace ui {

// A multi-line text input that grows with its text between minNumberOfLines and maxNumberOfLines (and
// maxHeight, when set), telling its delegate before each height change; beyond that the text scrolls inside.
// It shows a placeholder while empty. The focus belongs to the text view inside it.
class GrowingTextView : public View {
public:
    explicit GrowingTextView(const Rect& frame = {});
    ~GrowingTextView() override;

    const std::shared_ptr<TextView>& internalTextView() const { return textView_; }
    const std::string& text() const { return textView_->text(); }
    void setText(const std::string& text);
    std::string placeholder;
    Color placeholderColor = Color::white(0.7);
    Font font() const { return textView_->font(); }
    void setFont(const Font& font);
    void setTextColor(const Color& c) { textView_->setTextColor(c); }
    void setReturnKeyType(ReturnKeyType t) { textView_->returnKeyType = t; }
    int minNumberOfLines() const { return minLines_; }
    void setMinNumberOfLines(int n);
    int maxNumberOfLines() const { return maxLines_; }
    void setMaxNumberOfLines(int n);
    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double h);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& in);
    // Whether a finger may scroll the text; refreshHeight() turns it on once the text outgrows the view.
    bool isScrollable() const { return textView_->isScrollEnabled(); }
    void setScrollable(bool on) { textView_->setScrollEnabled(on); }

    void setDelegate(const std::weak_ptr<GrowingTextViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<GrowingTextViewDelegate> delegate() const { return delegate_.lock(); }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    bool insertText(const std::string& text);
    void deleteBackward();
    void pressReturn() { insertText("\n"); }

    // The height the current text asks for, within the line limits.
    double measuredHeight() const;
    // Brings the height up to date with the text (after a width change, say).
    void refreshHeight();

    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    class Relay;
    double heightForLines(int lines) const;

    std::shared_ptr<TextView> textView_;
    std::shared_ptr<Relay> relay_;
    std::weak_ptr<GrowingTextViewDelegate> delegate_;
    int minLines_ = 1;
    int maxLines_ = 3;
    double maxHeight_ = 0;
    EdgeInsets contentInset_;
};

} // namespace ui
