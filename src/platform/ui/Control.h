#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

enum ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};

// Bits of a control's state; the appearance tables of buttons are keyed by them.
enum ControlState : unsigned {
    StateNormal = 0,
    StateHighlighted = 1u << 0,
    StateDisabled = 1u << 1,
    StateSelected = 1u << 2
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into events for its targets (target-action). It tracks its own touches and
// keeps single taps from the tap recognisers of its ancestors while enabled. A disabled control passes
// touches up the responder chain.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    Control();
    explicit Control(const Rect& frame);

    void addTarget(Action action, unsigned events);
    // The action is skipped once target is gone (a screen that registered and went away).
    void addTarget(const std::weak_ptr<const void>& target, Action action, unsigned events);
    void removeTargets(const void* target);
    void removeAllTargets();
    bool hasTargets(unsigned events) const;
    // Calls the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    bool keepsSingleTaps() const override { return enabled_; }

protected:
    // Tracking hooks for controls that follow the finger (sliders). Returning false from begin or continue
    // stops tracking.
    virtual bool beginTracking(const Touch& touch) {
        (void)touch;
        return true;
    }
    virtual bool continueTracking(const Touch& touch) {
        (void)touch;
        return true;
    }
    virtual void endTracking(const Touch& touch) { (void)touch; }
    virtual void cancelTracking() {}
    // After any change of enabled, selected or highlighted.
    virtual void stateDidChange();
    // Whether a point (bounds coordinates) still counts as inside for touch-up: bounds plus 70 points around.
    bool isInsideForTouch(Point p) const;

private:
    struct Target {
        bool guarded;
        std::weak_ptr<const void> owner;
        Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

} // namespace ui
