#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace ui {

// Text, plain or in attributed runs, centred vertically in the bounds. Takes no touches by default.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Set when the text was given with runs; a plain setText clears it.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(AttributedString text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m);
    // The width multi-line text wraps at when the layout asks for its natural size; 0: none.
    // Extra points between lines of a multi-line label (its paragraph style); attributed text may set its own.
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing);
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double w);

    Size intrinsicContentSize() const override;
    double heightForWidth(double width) const override;
    Size sizeThatFits(Size size) const override;
    void draw(cairo_t* cr, const Rect& rect) override;

    // What is drawn: the runs, or the plain text in the label's font and colour.
    AttributedString displayedText() const;
    TextLayout::Options layoutOptions(double maxWidth) const;

private:
    void changed();
    std::string text_;
    std::optional<AttributedString> attributed_;
    double lineSpacing_ = 0;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    double preferredMaxLayoutWidth_ = 0;
    // Measuring is the costly part of a layout pass; kept until the text or its look changes.
    mutable std::optional<Size> intrinsicCache_;
    mutable std::optional<std::pair<double, double>> heightCache_; // width, height
};

} // namespace ui
