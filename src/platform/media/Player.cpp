/*
 * Holds one item at a time and a frame slot that outlives every item. Each replacement detaches
 * the old item, starts a new slot generation and attaches the new item with it, together with the
 * player's current rate and mute flag, so those settings carry over.
 */
#include "platform/media/Player.h"

#include "platform/media/FrameSlot.h"
#include "platform/media/PlayerItem.h"
#include "platform/rt/Log.h"

namespace media {

std::shared_ptr<Player> Player::create(std::shared_ptr<PlayerItem> item) {
    std::shared_ptr<Player> player(new Player());
    if (item)
        player->replaceCurrentItem(std::move(item));
    return player;
}

Player::Player() : frames_(std::make_shared<FrameSlot>()) {}

Player::~Player() {
    if (item_)
        item_->detach();
}

bool Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_)
        return true;
    // Checked before the current item is detached, so a refused item leaves the player unchanged.
    if (item && !item->canAttach()) {
        OMBRA_LOG("item {} was already given to a player", item->id());
        return false;
    }
    if (item_)
        item_->detach();
    uint64_t generation = frames_->beginGeneration();
    // Keep the old item alive until the new one is in place: its destructor may run user code indirectly.
    auto old = std::move(item_);
    item_ = std::move(item);
    if (item_)
        item_->attach(frames_, generation, rate_, muted_);
    return true;
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    if (item_)
        item_->setMuted(muted);
}

void Player::setRate(double rate) {
    // A negative rate, such as -1, is stored as 0, the same as pause().
    if (rate < 0)
        rate = 0;
    rate_ = rate;
    if (item_)
        item_->setRate(rate);
}

} // namespace media
