#pragma once

#include "platform/ui/Touch.h"

#include <memory>

namespace ui {

// The base of everything that takes part in event delivery: views, and the controllers that own them.
// Touches a responder does not handle travel to its next responder (a view's controller, else its superview).
// The first responder is the one that receives keyboard input; at most one exists at a time.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Virtual so that a composite input can hand the focus to the part that edits.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;
    static std::shared_ptr<Responder> firstResponder();
    // Takes the focus away whatever the current responder says (it is still told).
    static void clearFirstResponder();

protected:
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

} // namespace ui
