#pragma once

#include <memory>

namespace media {

class FrameSlot;
class PlayerItem;

// Plays one item at a time. A new player is paused (rate 0); play() sets rate 1. Replacing the current item
// (or dropping it with nullptr, or destroying the player) stops its playback in the background and silences
// it at once. Main thread only.
class Player {
public:
    static std::shared_ptr<Player> create(std::shared_ptr<PlayerItem> item = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // False, and nothing changes, for an item that has already been given to a player.
    bool replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }
    double rate() const { return rate_; }
    void setRate(double rate);

    // A muted player's items are seen but not heard; the flag carries over to the next item.
    bool isMuted() const { return muted_; }
    void setMuted(bool muted);

    // The pictures of the current item, for the player layer.
    const std::shared_ptr<FrameSlot>& frames() const { return frames_; }

private:
    Player();

    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<FrameSlot> frames_;
    double rate_ = 0;
    bool muted_ = false;
};

} // namespace media
