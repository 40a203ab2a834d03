#pragma once

#include "player/OrvPlayerLayer.h"

#include <functional>
#include <memory>

namespace ui {
class Button;
class Control;
} // namespace ui

// The screen-lock button at the left edge. The button's selected state is the lock; every tap flips it and
// reports the new state through didBlock (true: locked).
class OrvPlayerLockLayer : public OrvPlayerLayer {
public:
    static std::shared_ptr<OrvPlayerLockLayer> create(const std::shared_ptr<ui::View>& root);

    // The lock button's action.
    void didLock(ui::Control& sender);
    // The lock button, made on first use.
    std::shared_ptr<ui::Button> lockBtn();

    void setDidBlock(std::function<void(bool)> block) { didBlock = std::move(block); }
    std::function<void(bool locked)> didBlock;

protected:
    explicit OrvPlayerLockLayer(const std::shared_ptr<ui::View>& root) : OrvPlayerLayer(root) {}
    void setUp() override;

private:
    std::shared_ptr<ui::Button> lockBtn_;
};
