/*
 * Both constructors end in customizeFont, whose body is empty, so a label keeps the platform's
 * font.
 */
#include "core/ui/BaseLabel.h"

BaseLabel::BaseLabel() { customizeFont(); }

BaseLabel::BaseLabel(const ui::Rect& frame) : ui::Label(frame) { customizeFont(); }

void BaseLabel::customizeFont() {}
