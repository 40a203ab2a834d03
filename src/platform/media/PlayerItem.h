#pragma once

#include "platform/media/PlayerItemOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace media {

class FrameSlot;
class PlaybackSession;
struct SessionEvent;

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };

// One stream to play, by URL. Loading starts when a player takes the item and runs off the main thread; what
// it finds out arrives on the main thread through the observer callbacks below, each called after the
// matching property has taken its new value:
// - status becomes ReadyToPlay (opened, stream found, decoder ready) or Failed, once;
// - after that, playbackBufferEmpty and playbackLikelyToKeepUp change as data runs out and builds up again;
// - the end: failed to play to its end (a read error, or a live stream that stopped), or played to its end.
// An item speaks only while it is its player's current item: once replaced, nothing more of it arrives, not
// even what was already on its way. Items are used once; a new attempt takes a new item.
// Main thread only, apart from the static helpers.
class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    // Nothing when the text is not a URL at all. Any well-formed URL makes an item, but only http and https
    // are played: another scheme ends in status Failed, as a dead address would.
    static std::shared_ptr<PlayerItem> create(const std::string& url);
    static std::shared_ptr<PlayerItem> create(const std::string& url, const PlayerItemOptions& options);
    static bool isValidUrl(std::string_view text);

    static PlayerItemOptions defaultOptions();
    static void setDefaultOptions(const PlayerItemOptions& options);

    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    uint64_t id() const { return id_; }
    const std::string& url() const { return url_; }
    const PlayerItemOptions& options() const { return options_; }
    PlayerItemStatus status() const { return status_; }
    // Why the status failed, or why playback failed to reach its end.
    const std::string& error() const { return error_; }
    bool playbackBufferEmpty() const { return bufferEmpty_; }
    bool playbackLikelyToKeepUp() const { return likelyToKeepUp_; }
    // Known once ready: a playlist that was still growing when it was opened.
    bool isLive() const { return live_; }

    std::function<void(PlayerItem&)> onStatusChange;
    std::function<void(PlayerItem&)> onPlaybackBufferEmptyChange;
    std::function<void(PlayerItem&)> onPlaybackLikelyToKeepUpChange;
    std::function<void(PlayerItem&, const std::string& error)> onFailedToPlayToEnd;
    std::function<void(PlayerItem&)> onPlayedToEnd;
    void removeObservers();

private:
    friend class Player;
    PlayerItem(uint64_t id, std::string url, const PlayerItemOptions& options);

    bool canAttach() const { return !used_; }
    void attach(std::shared_ptr<FrameSlot> slot, uint64_t slotGeneration, double rate, bool muted);
    void detach();
    void setRate(double rate);
    void setMuted(bool muted);
    void deliver(uint64_t sessionId, const SessionEvent& event);

    const uint64_t id_;
    const std::string url_;
    const PlayerItemOptions options_;

    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    std::string error_;
    bool bufferEmpty_ = true;
    bool likelyToKeepUp_ = false;
    bool live_ = false;

    bool used_ = false;
    uint64_t sessionId_ = 0; // the playback whose events are still wanted; 0 once detached
    std::shared_ptr<PlaybackSession> session_;
};

} // namespace media
