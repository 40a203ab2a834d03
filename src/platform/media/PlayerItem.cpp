/*
 * Builds playable items from checked URLs, gives each one a playback session when a player
 * attaches it, and turns that session's events into property changes and observer calls on the
 * main thread. Item and session numbers come from process-wide counters. Each attach stores a
 * fresh session number, and deliver drops any event whose number no longer matches it, so detach,
 * which zeroes it, silences everything still queued. The shared default options sit behind one
 * mutex and are handed out as copies.
 */
#include "platform/media/PlayerItem.h"

#include "platform/media/PlaybackSession.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

namespace media {

namespace {

std::atomic<uint64_t> nextItemId{1};
// Starts at 1 because a stored session number of 0 means detached, and deliver rejects 0 outright.
std::atomic<uint64_t> nextSessionId{1};

std::mutex optionsMutex;
// A function-local static built on first use; every read or write must hold optionsMutex, as the
// two static accessors below do.
PlayerItemOptions& sharedOptions() {
    static PlayerItemOptions options;
    return options;
}

bool isUrlChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

} // namespace

bool PlayerItem::isValidUrl(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = text[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    if (colon + 1 == text.size())
        return false;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        unsigned char c = text[i];
        // A '%' needs two hex digits after it, which are then skipped: "%20" at the very end
        // passes, but a trailing "%2" or "%zz" fails.
        if (c == '%') {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            i += 2;
        } else if (!isUrlChar(c)) {
            return false;
        }
    }
    return true;
}

PlayerItemOptions PlayerItem::defaultOptions() {
    std::lock_guard lock(optionsMutex);
    return sharedOptions();
}

void PlayerItem::setDefaultOptions(const PlayerItemOptions& options) {
    std::lock_guard lock(optionsMutex);
    sharedOptions() = options;
}

std::shared_ptr<PlayerItem> PlayerItem::create(const std::string& url) {
    return create(url, defaultOptions());
}

std::shared_ptr<PlayerItem> PlayerItem::create(const std::string& url, const PlayerItemOptions& options) {
    if (!isValidUrl(url))
        return nullptr;
    // The constructor is private, so make_shared cannot reach it; each item takes the next id, and
    // an invalid URL makes no item and uses no id.
    return std::shared_ptr<PlayerItem>(new PlayerItem(nextItemId++, url, options));
}

PlayerItem::PlayerItem(uint64_t id, std::string url, const PlayerItemOptions& options)
    : id_(id), url_(std::move(url)), options_(options) {}

PlayerItem::~PlayerItem() {
    detach();
}

void PlayerItem::removeObservers() {
    onStatusChange = nullptr;
    onPlaybackBufferEmptyChange = nullptr;
    onPlaybackLikelyToKeepUpChange = nullptr;
    onFailedToPlayToEnd = nullptr;
    onPlayedToEnd = nullptr;
}

void PlayerItem::attach(std::shared_ptr<FrameSlot> slot, uint64_t slotGeneration, double rate, bool muted) {
    used_ = true;
    // A new number for every attach; only events tagged with the number now in sessionId_ get past
    // deliver.
    uint64_t sessionId = nextSessionId++;
    sessionId_ = sessionId;
    // The event carries the item (weakly) and the playback it came from; on main it is checked against the
    // playback the item still wants, so a replaced item's late events fall on the floor.
    auto emit = [weak = weak_from_this(), sessionId](SessionEvent event) {
        rt::postToMain([weak, sessionId, event = std::move(event)] {
            if (auto self = weak.lock())
                self->deliver(sessionId, event);
        });
    };
    // The session receives only the emitter, which holds the item weakly, so a running session
    // never keeps its item alive.
    session_ = std::make_shared<PlaybackSession>(url_, options_, std::move(slot), slotGeneration, rate, emit);
    session_->setMuted(muted);
    if (!session_->start())
        session_.reset(); // the process is exiting: nothing will be played
}

void PlayerItem::detach() {
    // Cleared first, even when there is no session, so events already posted to main are dropped
    // by deliver.
    sessionId_ = 0;
    if (!session_)
        return;
    // Only a flag for the playback's threads; they wind down and are joined in the background.
    session_->stop();
    session_.reset();
}

void PlayerItem::setRate(double rate) {
    if (session_)
        session_->setRate(rate);
}

void PlayerItem::setMuted(bool muted) {
    if (session_)
        session_->setMuted(muted);
}

void PlayerItem::deliver(uint64_t sessionId, const SessionEvent& event) {
    if (sessionId == 0 || sessionId != sessionId_)
        return;
    // A handler may tear this item down, observers included: it runs from copies while we stay alive.
    auto keep = shared_from_this();
    using Kind = SessionEvent::Kind;
    switch (event.kind) {
    case Kind::Ready:
    case Kind::Failed: {
        // Status settles once: a Ready or Failed arriving after the first is ignored, along with
        // its value or error.
        if (status_ != PlayerItemStatus::Unknown)
            return;
        if (event.kind == Kind::Ready) {
            status_ = PlayerItemStatus::ReadyToPlay;
            live_ = event.value;
        } else {
            status_ = PlayerItemStatus::Failed;
            error_ = event.error;
            OMBRA_LOG("item {} failed: {}", id_, error_);
        }
        if (auto fn = onStatusChange)
            fn(*this);
        break;
    }
    case Kind::BufferEmpty: {
        // Only a real change updates the property and calls the observer; a repeated value is
        // dropped.
        if (bufferEmpty_ == event.value)
            return;
        bufferEmpty_ = event.value;
        if (auto fn = onPlaybackBufferEmptyChange)
            fn(*this);
        break;
    }
    case Kind::LikelyToKeepUp: {
        if (likelyToKeepUp_ == event.value)
            return;
        likelyToKeepUp_ = event.value;
        if (auto fn = onPlaybackLikelyToKeepUpChange)
            fn(*this);
        break;
    }
    case Kind::FailedToPlayToEnd: {
        // Unlike Failed, this leaves status_ as it is, so an item can be ReadyToPlay and still
        // carry an error.
        error_ = event.error;
        OMBRA_LOG("item {} failed to play to its end: {}", id_, error_);
        if (auto fn = onFailedToPlayToEnd)
            fn(*this, event.error);
        break;
    }
    case Kind::PlayedToEnd: {
        if (auto fn = onPlayedToEnd)
            fn(*this);
        break;
    }
    }
}

} // namespace media
