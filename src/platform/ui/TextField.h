#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/TextLayout.h"

#include <memory>
#include <string>

namespace ui {

enum class KeyboardType { Default, NumberPad, PhonePad, DecimalPad, EmailAddress, URL };
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// A one-line text input. A tap gives it the focus (and brings the keyboard); typing is simulated with
// insertText, deleteBackward and pressReturn, which ask the delegate and send the editing events as typing
// on the phone would. The text notification carries this field as its object.
class TextField : public Control {
public:
    static constexpr const char* kTextDidChangeNotification = "TextFieldTextDidChangeNotification";

    TextField();
    explicit TextField(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& text); // no delegate question, no event
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
    // The most characters the field takes from typing (0: no limit); the delegate may refuse more.
    size_t maxLength = 0;

    void setDelegate(const std::weak_ptr<TextFieldDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return isFirstResponder(); }

    // Typing.
    bool insertText(const std::string& text);
    void deleteBackward();
    void pressReturn();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool canResignFirstResponder() const override;
    void touchesEnded(const Touch& touch) override;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    // The rectangle the text is drawn in, between the side views.
    Rect textRect() const;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool showsView(TextFieldViewMode mode) const;
    bool replace(size_t location, size_t length, const std::string& replacement);

    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool secure_ = false;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

// Shared by the text inputs. A character is what a person sees as one (a grapheme cluster): a flag, a thumb with
// its skin tone, or a letter with its combining accents is one character, deleted and counted as one.
size_t characterCount(const std::string& text);
// The byte at which a character starts; the text's size for the character past the last one and beyond.
size_t byteOffsetOfCharacter(const std::string& text, size_t character);

} // namespace ui
