#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>
#include <optional>

namespace ui {

enum class ButtonType { Custom, System };

// A control with a title, an image and a background picture per state. A state without its own value uses
// the one for selected, highlighted or disabled that applies, else the normal one. The image sits left of the
// title; the two are placed together by the content alignment, inside the content and own edge insets.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = StateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    std::string currentTitle() const;
    void setAttributedTitle(AttributedString title, unsigned state = StateNormal);
    std::optional<AttributedString> attributedTitleForState(unsigned state) const;
    void setTitleColor(const Color& color, unsigned state = StateNormal);
    Color titleColorForState(unsigned state) const;
    Color currentTitleColor() const;
    void setImage(std::shared_ptr<Image> image, unsigned state = StateNormal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> currentImage() const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = StateNormal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    // The title and image views, made on first use (their fonts and modes may be changed). The title label is
    // as wide as its longest line and placed by the content alignment; the lines of a title of several lines
    // keep the label's own (natural, leading) alignment unless it is set.
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& in);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& in);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& in);

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    template <typename T> static const T* lookup(const std::map<unsigned, T>& table, unsigned state);
    void refresh();
    Size titleSize() const;

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
};

} // namespace ui
