/*
 * Each factory builds a MadeButton, a private subclass that can reach BaseButton's protected
 * constructors for make_shared. Each then passes it through finish, so customizeFont has run by
 * the time any caller gets the button.
 */
#include "core/ui/BaseButton.h"

namespace {
struct MadeButton : BaseButton {
    explicit MadeButton(ui::ButtonType type) : BaseButton(type) {}
    MadeButton(const ui::Rect& frame, ui::ButtonType type) : BaseButton(frame, type) {}
};
} // namespace

std::shared_ptr<BaseButton> BaseButton::buttonWithType(ui::ButtonType type) {
    return finish<BaseButton>(std::make_shared<MadeButton>(type));
}

std::shared_ptr<BaseButton> BaseButton::create() { return finish<BaseButton>(std::make_shared<MadeButton>(ui::ButtonType::Custom)); }

std::shared_ptr<BaseButton> BaseButton::create(const ui::Rect& frame) {
    return finish<BaseButton>(std::make_shared<MadeButton>(frame, ui::ButtonType::Custom));
}

void BaseButton::customizeFont() {
    auto label = titleLabel();
    // Only the face changes to Helvetica; the point size is read back from the title label's
    // current font.
    label->setFont(ui::Font::named("Helvetica", label->font().size));
}
