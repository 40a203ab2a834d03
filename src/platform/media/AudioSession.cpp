/*
 * Holds the session's category, active flag and headphone state under one mutex, and turns each
 * route change into a notification posted later on the main loop. Setters change state under the
 * lock and announce only after releasing it. A refusal stored by failNextCategoryChange makes the
 * next setCategory fail once, leaving the category as it was.
 */
#include "platform/media/AudioSession.h"

#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"

namespace media {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

AudioCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

bool AudioSession::setCategory(AudioCategory category, std::string* error) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        // The refusal is used up whether or not the caller passed an error string.
        if (refusal_) {
            if (error)
                *error = *refusal_;
            refusal_.reset();
            return false;
        }
        // Setting the category it already has succeeds without any announcement.
        changed = category_ != category;
        category_ = category;
    }
    if (changed)
        announce(RouteChangeReason::CategoryChange);
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

bool AudioSession::setActive(bool active, std::string*) {
    std::lock_guard lock(mutex_);
    active_ = active;
    return true;
}

bool AudioSession::headphonesConnected() const {
    std::lock_guard lock(mutex_);
    return headphones_;
}

void AudioSession::setHeadphonesConnected(bool connected) {
    {
        std::lock_guard lock(mutex_);
        // A repeated report of the same headphone state announces nothing.
        if (headphones_ == connected)
            return;
        headphones_ = connected;
    }
    announce(connected ? RouteChangeReason::NewDeviceAvailable : RouteChangeReason::OldDeviceUnavailable);
}

void AudioSession::routeDidChange(RouteChangeReason reason) {
    announce(reason);
}

void AudioSession::simulateRouteChange(RouteChangeReason reason) {
    announce(reason);
}

void AudioSession::failNextCategoryChange(std::string error) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(error);
}

void AudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    // The same values as the member initialisers, so a reset session matches a fresh one.
    category_ = AudioCategory::SoloAmbient;
    active_ = false;
    headphones_ = false;
    refusal_.reset();
}

void AudioSession::announce(RouteChangeReason reason) {
    // Posted rather than sent, so observers never run inside the caller's stack; the captured
    // pointer is the shared() singleton.
    rt::postToMain([this, reason] {
        rt::NotificationCenter::instance().post(kRouteChangeNotification, {{kRouteChangeReasonKey, int(reason)}}, this);
    });
}

} // namespace media
