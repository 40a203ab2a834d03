#pragma once

#include "platform/ui/GestureRecognizerDelegate.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class TouchDispatcher;
class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Watches the touches that reach its view (or the view's subviews) and, when they form its gesture, calls
// its targets. Discrete gestures (taps, swipes) go from Possible to Ended ("recognised"); continuous ones
// (pans, long presses) to Began, Changed..., Ended.
//
// Arbitration: a recognition waits while a recogniser this one requires to fail is still undecided, and
// turns into a failure if that one recognises. The first recogniser of a touch sequence to recognise wins:
// the others still undecided fail, unless a delegate lets them recognise together; when it cancels touches
// in its view (the default) the touched view gets touchesCancelled.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    virtual ~GestureRecognizer();

    GestureState state() const { return state_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);

    void addTarget(Action action);
    // The action is skipped once target is gone.
    void addTarget(const std::weak_ptr<const void>& target, Action action);
    void removeAllTargets() { targets_.clear(); }

    void setDelegate(const std::weak_ptr<GestureRecognizerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    bool cancelsTouchesInView = true;

    // Where the (last) touch is, in a view's coordinates (null: window coordinates).
    Point locationInView(const View* view) const;
    int numberOfTouches() const { return touching_ ? 1 : 0; }

    // A recognition held back until the recognisers it requires to fail have failed.
    bool isWaitingForFailures() const { return pending_ != GestureState::Possible; }

    // Called by the dispatcher.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Back to Possible, forgetting the gesture so far.
    virtual void reset();
    // A single-finger single tap, which a control under the finger keeps for itself.
    virtual bool isSingleTap() const { return false; }
    // True while touches are down or a multi-touch gesture waits for its next part (a double tap between
    // taps). A requirement without a gesture in progress counts as failed.
    virtual bool hasGestureInProgress() const { return touching_ || state_ != GestureState::Possible; }

protected:
    GestureRecognizer() = default;
    // The state machine. Moving to Began or Ended from Possible is a recognition (subject to the rules
    // above); Failed and Cancelled end the gesture.
    void setState(GestureState s);
    Point lastWindowLocation_;
    bool touching_ = false;

private:
    friend class TouchDispatcher;
    friend class View;
    void fire();
    void requirementDecided(const GestureRecognizer& other, bool failed);
    bool requirementsFailed() const;
    void finish(); // reset now or when the touch sequence ends
    void setDispatcher(const std::shared_ptr<TouchDispatcher>& d) { dispatcher_ = d; }

    GestureState state_ = GestureState::Possible;
    GestureState pending_ = GestureState::Possible;
    bool enabled_ = true;
    std::weak_ptr<View> view_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    struct Target {
        bool guarded;
        std::weak_ptr<const void> owner;
        Action action;
    };
    std::vector<Target> targets_;
    std::vector<std::weak_ptr<GestureRecognizer>> requirements_; // must fail before this one recognises
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;   // wait for this one to fail
    std::vector<const GestureRecognizer*> failedRequirements_;   // failed since this one began waiting
    std::weak_ptr<TouchDispatcher> dispatcher_;
};

} // namespace ui
