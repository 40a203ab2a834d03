#pragma once

#include "platform/ui/Label.h"

#include <memory>

// The label class of the application's own views. It looks exactly like a plain label; customizeFont is the
// one place to give every label of the application another face.
class BaseLabel : public ui::Label {
public:
    BaseLabel();
    explicit BaseLabel(const ui::Rect& frame);
    static std::shared_ptr<BaseLabel> create() { return std::make_shared<BaseLabel>(); }
    static std::shared_ptr<BaseLabel> create(const ui::Rect& frame) { return std::make_shared<BaseLabel>(frame); }

    void customizeFont();
};
