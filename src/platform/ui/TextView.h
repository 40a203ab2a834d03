#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextViewDelegate.h"

namespace ui {

// Multi-line text, editable or not, that scrolls: the text is the scroll view's content, laid out in the
// view's width inside textContainerInset (8 above and below, 5 at the sides, as on the phone); the content
// inset adds room around it. A finger or the wheel scrolls it while scrolling is enabled; while editing, every
// change of the text or of the view's size brings the caret into view, whether or not the user may scroll.
// Typing is simulated as for TextField, always at the end of the text; the return key is "\n".
class TextView : public ScrollView {
public:
    static constexpr const char* kTextDidChangeNotification = "TextViewTextDidChangeNotification";
    static constexpr double kCaretWidth = 2;

    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Styled text (fonts, colours, line spacing per run) shown in place of the plain text; setting plain text
    // or typing drops it.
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
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    EdgeInsets textContainerInset() const { return containerInset_; }
    void setTextContainerInset(const EdgeInsets& in);
    void setContentInset(const EdgeInsets& in);
    EdgeInsets scrollIndicatorInsets;

    void setDelegate(const std::weak_ptr<TextViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return isFirstResponder(); }

    bool insertText(const std::string& text);
    void deleteBackward();

    // The height the view needs to show all of the text at its width without scrolling, insets included.
    double contentHeight() const;
    double contentHeightForWidth(double width) const;
    Size sizeThatFits(Size size) const override;
    // Where the caret stands (at the end of the text), in content coordinates, kCaretWidth wide.
    Rect caretRect() const;
    // Scrolls the least that shows the caret's line whole, with the container's margins around it.
    void scrollCaretToVisible(bool animated = false);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool canResignFirstResponder() const override;
    void touchesEnded(const Touch& touch) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    class Content;
    bool replace(size_t location, size_t length, const std::string& replacement);
    TextLayout::Options options(double width) const;
    AttributedString displayedText() const;
    double textWidth() const;
    // Sizes the content to the text, keeps the offset within it, and follows the caret while editing.
    void textDidChangeShape();
    void drawContent(cairo_t* cr) const;

    std::shared_ptr<Content> content_;
    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    EdgeInsets containerInset_{8, 5, 8, 5};
    std::weak_ptr<TextViewDelegate> delegate_;
};

} // namespace ui
