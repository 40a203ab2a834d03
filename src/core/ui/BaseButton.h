#pragma once

#include "platform/ui/Button.h"

#include <memory>

// The button class whose title is always set in Helvetica, at the size the title would have had. A font set
// on the title label afterwards is kept. Every way of making one ends in customizeFont, so buttons are made
// through the factories (the title label cannot be built before the button is owned).
class BaseButton : public ui::Button {
public:
    static std::shared_ptr<BaseButton> buttonWithType(ui::ButtonType type);
    static std::shared_ptr<BaseButton> create();
    static std::shared_ptr<BaseButton> create(const ui::Rect& frame);

    void customizeFont();

protected:
    explicit BaseButton(ui::ButtonType type = ui::ButtonType::Custom) : ui::Button(type) {}
    BaseButton(const ui::Rect& frame, ui::ButtonType type) : ui::Button(frame, type) {}

    // Finishes a button made by a subclass's own factory.
    template <typename T> static std::shared_ptr<T> finish(std::shared_ptr<T> button) {
        button->customizeFont();
        return button;
    }
};
