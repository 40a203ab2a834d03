/*
 * Touches a responder leaves unhandled climb the chain of next responders until one handles them
 * or the chain ends. Keyboard focus lives in one static weak pointer shared by every responder.
 * Becoming first responder first asks the current holder to resign, and gives up if it refuses.
 * Clearing takes the focus without asking but still tells the old holder.
 */
#include "platform/ui/Responder.h"

namespace ui {

namespace {
// Keyboard focus is a property of the one screen; main thread only.
std::weak_ptr<Responder>& focus() {
    // Held weakly, so a destroyed responder simply stops being first responder, without its resign
    // hook being called.
    static std::weak_ptr<Responder> current;
    return current;
}
} // namespace

Responder::~Responder() = default;

void Responder::touchesBegan(const Touch& t) {
    if (auto next = nextResponder())
        next->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
    if (auto next = nextResponder())
        next->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
    if (auto next = nextResponder())
        next->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
    if (auto next = nextResponder())
        next->touchesCancelled(t);
}

bool Responder::becomeFirstResponder() {
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // A refusal here leaves the focus with its current holder.
    if (auto current = focus().lock()) {
        if (!current->resignFirstResponder())
            return false;
    }
    focus() = weak_from_this();
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    // Cleared before the hook runs, so didResignFirstResponder already sees isFirstResponder as
    // false.
    focus().reset();
    didResignFirstResponder();
    return true;
}

bool Responder::isFirstResponder() const {
    auto current = focus().lock();
    return current && current.get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder() {
    return focus().lock();
}

void Responder::clearFirstResponder() {
    // Locked before the reset, which would otherwise lose the old holder; it is told only once the
    // focus is empty.
    auto current = focus().lock();
    focus().reset();
    if (current)
        current->didResignFirstResponder();
}

} // namespace ui
