#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {

// Multi-line text, editable or not. Text sits inside textContainerInset (8 above and below, 5 at the sides,
// as on the phone) plus contentInset. Typing is simulated as for TextField; the return key is "\n".
class TextView : public View {
public:
    static constexpr const char* kTextDidChangeNotification = "TextViewTextDidChangeNotification";

    TextView();
    explicit TextView(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Styled text (fonts, colours, line spacing per run) shown in place of the plain text; setting plain text
    // or typing drops it. A non-editable view with attributed text is a styled, scrolling-free text block.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(AttributedString text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isScrollEnabled = true;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    EdgeInsets textContainerInset() const { return containerInset_; }
    void setTextContainerInset(const EdgeInsets& in);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& in);
    EdgeInsets scrollIndicatorInsets;

    void setDelegate(const std::weak_ptr<TextViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return isFirstResponder(); }

    bool insertText(const std::string& text);
    void deleteBackward();

    // The height all of the text needs at this view's width, insets included.
    double contentHeight() const;
    double contentHeightForWidth(double width) const;
    Size sizeThatFits(Size size) const override;

    bool canBecomeFirstResponder() const override { return editable_; }
    bool canResignFirstResponder() const override;
    void touchesEnded(const Touch& touch) override;
    void draw(cairo_t* cr, const Rect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool replace(size_t location, size_t length, const std::string& replacement);
    TextLayout::Options options(double width) const;
    AttributedString displayedText() const;

    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    EdgeInsets containerInset_{8, 5, 8, 5};
    EdgeInsets contentInset_;
    std::weak_ptr<TextViewDelegate> delegate_;
};

} // namespace ui
