/*
 * The recogniser state machine and the fail-requirement protocol between recognisers. Subclasses
 * feed touches in and call setState. A move from Possible to a recognition first asks the delegate
 * and fails if a requirement has already recognised. It is parked in pending_ while any
 * requirement is undecided; otherwise it commits, fires the targets and tells dependents and the
 * dispatcher. Each requirement link is stored on both sides, as a weak requirement on the waiter
 * and a weak dependent on the required one, so a decision on either side reaches the other through
 * requirementDecided. finish resets at once unless the dispatcher is still tracking the
 * recogniser.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace ui {

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool on) {
    if (enabled_ == on)
        return;
    enabled_ = on;
    // Disabling an active continuous gesture cancels it, so its targets see Cancelled. Disabling
    // while Possible just resets. Ended, Cancelled and Failed are left alone.
    if (!on) {
        if (state_ == GestureState::Began || state_ == GestureState::Changed)
            setState(GestureState::Cancelled);
        else if (state_ == GestureState::Possible)
            reset();
    }
}

void GestureRecognizer::addTarget(Action action) {
    // An unguarded target runs on every fire.
    targets_.push_back({false, {}, std::move(action)});
}

void GestureRecognizer::addTarget(const std::weak_ptr<const void>& target, Action action) {
    targets_.push_back({true, target, std::move(action)});
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // Null and self are ignored. Duplicates are not filtered, so adding the same recogniser twice
    // stores it twice.
    if (!other || other.get() == this)
        return;
    requirements_.push_back(other);
    // The back link lets other tell this one when it decides.
    other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
    // The location is kept in window coordinates and converted on each query.
    return view ? view->convertPointFromWindow(lastWindowLocation_) : lastWindowLocation_;
}

void GestureRecognizer::touchesBegan(const Touch& t) {
    touching_ = true;
    lastWindowLocation_ = t.windowLocation;
}

void GestureRecognizer::touchesMoved(const Touch& t) {
    lastWindowLocation_ = t.windowLocation;
}

void GestureRecognizer::touchesEnded(const Touch& t) {
    touching_ = false;
    lastWindowLocation_ = t.windowLocation;
}

void GestureRecognizer::touchesCancelled(const Touch&) {
    touching_ = false;
    // An active gesture is Cancelled. Anything else asks for Failed, which setState honours only
    // from Possible.
    if (state_ == GestureState::Began || state_ == GestureState::Changed)
        setState(GestureState::Cancelled);
    else
        setState(GestureState::Failed);
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    // Clearing pending_ keeps a recognition parked in the previous touch sequence from firing
    // later.
    pending_ = GestureState::Possible;
    failedRequirements_.clear();
    touching_ = false;
}

bool GestureRecognizer::requirementsFailed() const {
    // A requirement counts as decided-failed if it is gone, Failed, disabled, recorded as failed,
    // or idle in Possible with no gesture and nothing parked. Anything else is undecided, so the
    // answer is false. For example, a double tap between its taps has a gesture in progress, so a
    // single tap that requires it keeps waiting.
    for (const auto& weak : requirements_) {
        auto r = weak.lock();
        if (!r || r->state_ == GestureState::Failed || !r->enabled_)
            continue;
        if (std::find(failedRequirements_.begin(), failedRequirements_.end(), r.get()) != failedRequirements_.end())
            continue;
        if (r->state_ == GestureState::Possible && !r->hasGestureInProgress() && !r->isWaitingForFailures())
            continue;
        return false;
    }
    return true;
}

void GestureRecognizer::fire() {
    auto self = shared_from_this(); // an action may drop the last outside reference
    // Iterates a copy, so an action can add or remove targets without breaking the loop.
    auto targets = targets_;
    for (auto& t : targets) {
        if (t.guarded && t.owner.expired())
            continue;
        if (t.action)
            t.action(*this);
    }
}

void GestureRecognizer::setState(GestureState s) {
    auto self = shared_from_this();
    // Only Possible to Began or Ended is a recognition. Possible to Changed falls into the switch
    // below and is ignored there.
    bool recognising = state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
    if (recognising) {
        // A delegate veto becomes a failure, which also tells dependents.
        if (auto d = delegate_.lock(); d && !d->gestureRecognizerShouldBegin(*this)) {
            setState(GestureState::Failed);
            return;
        }
        for (const auto& weak : requirements_) {
            auto r = weak.lock();
            // Ended counts here too: a requirement that has already recognised, even a discrete
            // one, dooms this one.
            if (r && (r->state_ == GestureState::Began || r->state_ == GestureState::Changed ||
                      r->state_ == GestureState::Ended)) {
                setState(GestureState::Failed); // what it required to fail has recognised
                return;
            }
        }
        if (!requirementsFailed()) {
            // pending_ being set makes isWaitingForFailures true; requirementDecided later replays
            // or drops it.
            pending_ = s;
            return;
        }
        // pending_ is cleared before committing, so callbacks made from here see this recogniser
        // as no longer waiting.
        pending_ = GestureState::Possible;
        state_ = s;
        fire();
        // Dependents learn this one did not fail; any of them holding a parked recognition fails.
        for (const auto& weak : dependents_)
            if (auto d = weak.lock())
                d->requirementDecided(*this, false);
        if (auto d = dispatcher_.lock())
            d->recognizerDidRecognize(*this);
        // A discrete gesture ends right after firing, while Began stays active for later Changed
        // calls.
        if (s == GestureState::Ended)
            finish();
        return;
    }
    switch (s) {
    case GestureState::Changed:
        // Changed counts only while active; from any other state it is ignored.
        if (state_ == GestureState::Began || state_ == GestureState::Changed) {
            state_ = s;
            fire();
        }
        break;
    case GestureState::Ended:
    case GestureState::Cancelled:
        if (state_ == GestureState::Began || state_ == GestureState::Changed) {
            state_ = s;
            fire();
            finish();
        } else if (state_ == GestureState::Possible) {
            setState(GestureState::Failed);
        }
        break;
    case GestureState::Failed:
        // Failing is possible only from Possible; a late failure after Began or Ended is ignored.
        if (state_ != GestureState::Possible)
            break;
        pending_ = GestureState::Possible;
        state_ = GestureState::Failed;
        // Dependents waiting on this one may now go ahead.
        for (const auto& weak : dependents_)
            if (auto d = weak.lock())
                d->requirementDecided(*this, true);
        finish();
        break;
    default:
        break;
    }
}

void GestureRecognizer::requirementDecided(const GestureRecognizer& other, bool failed) {
    // The failure is recorded before the waiting check, so it still counts if this recogniser
    // parks a recognition later in the sequence.
    if (failed)
        failedRequirements_.push_back(&other);
    if (!isWaitingForFailures())
        return;
    // A requirement recognised while this one waits, so the held recognition is dropped and this
    // one fails.
    if (!failed) {
        pending_ = GestureState::Possible;
        setState(GestureState::Failed);
        return;
    }
    // Other requirements are still undecided, so it keeps waiting.
    if (!requirementsFailed())
        return;
    GestureState target = pending_;
    pending_ = GestureState::Possible;
    // The held transition is replayed through setState, so the delegate and requirement checks run
    // again at the moment it commits.
    setState(target);
}

void GestureRecognizer::finish() {
    if (auto d = dispatcher_.lock(); d && d->isTracking(*this))
        return; // the dispatcher resets it when the touch sequence ends
    reset();
}

} // namespace ui
