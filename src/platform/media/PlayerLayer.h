#pragma once

#include "platform/media/VideoFrame.h"
#include "platform/media/VideoGravity.h"

#include <memory>
#include <optional>

namespace media {

class Player;

// Shows a player's pictures. Headless, it keeps the newest one for whoever draws the screen: as it came
// (lastFrame) or fitted into a size by the video gravity (render). Main thread only.
class PlayerLayer {
public:
    static std::shared_ptr<PlayerLayer> create(std::shared_ptr<Player> player = nullptr);

    const std::shared_ptr<Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }

    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity) { gravity_ = gravity; }

    // A picture of the current item has arrived.
    bool isReadyForDisplay() const;
    std::optional<VideoFrame> lastFrame() const;

    // Where the newest picture lands in bounds of the given size (the whole bounds before the first one).
    VideoRect videoRectInBounds(double width, double height) const;
    // The newest picture drawn into width x height RGBA by the video gravity; black where it does not reach.
    VideoFrame render(int width, int height) const;

private:
    PlayerLayer() = default;

    std::shared_ptr<Player> player_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

} // namespace media
