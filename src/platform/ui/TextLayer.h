/*
 * A layer that holds a text string and its drawing settings: font, colour, alignment, wrapping and
 * truncation. Every setter stores its value and then calls DisplayRevision::bump(), even when the
 * value has not changed. drawContents in the .cpp reads these fields to build the TextLayout
 * options and draws the string inside the layer's bounds. With the defaults the text is drawn on a
 * single unwrapped line, clipped at the edge, in white.
 */
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"

namespace ui {

// A layer that draws text from its top edge, wrapped or truncated to its width.
class TextLayer : public Layer {
public:
    const AttributedString& string() const { return string_; }
    // The plain string is wrapped into an AttributedString before it is stored.
    void setString(const std::string& text) {
        string_ = AttributedString(text);
        DisplayRevision::bump();
    }
    void setString(AttributedString text) {
        string_ = std::move(text);
        DisplayRevision::bump();
    }
    Font font() const { return font_; }
    void setFont(const Font& f) {
        font_ = f;
        DisplayRevision::bump();
    }
    Color foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const Color& c) {
        foregroundColor_ = c;
        DisplayRevision::bump();
    }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a) {
        alignment_ = a;
        DisplayRevision::bump();
    }
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool on) {
        wrapped_ = on;
        DisplayRevision::bump();
    }
    LineBreakMode truncationMode() const { return truncation_; }
    void setTruncationMode(LineBreakMode m) {
        truncation_ = m;
        DisplayRevision::bump();
    }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) {
        contentsScale_ = s;
        DisplayRevision::bump();
    }

    void drawContents(cairo_t* cr) const override;

private:
    AttributedString string_;
    Font font_ = Font::systemFont(36); // the phone's text layers start large, too
    Color foregroundColor_ = Color::white();
    TextAlignment alignment_ = TextAlignment::Natural;
    // Clip is the default; when wrapping is on, drawContents draws it as WordWrap.
    LineBreakMode truncation_ = LineBreakMode::Clip;
    bool wrapped_ = false;
    double contentsScale_ = 1;
};

} // namespace ui
