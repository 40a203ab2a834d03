#pragma once

#include "player/OrvPlayerLayer.h"

#include <functional>
#include <memory>

namespace ui {
class Button;
}

// The screen-lock button at the left edge. The button's selected state is the lock.
class OrvPlayerLockLayer : public OrvPlayerLayer {
public:
    // initLayerAttachTo:
    static std::shared_ptr<OrvPlayerLockLayer> create(const std::shared_ptr<ui::View>& root);

    const std::shared_ptr<ui::Button>& lockBtn();
    // Told the new lock state after each tap of the button (true: locked).
    std::function<void(bool locked)> didBlock;

    // The lock button's action: flips the lock.
    void didLock();

private:
    explicit OrvPlayerLockLayer(const std::shared_ptr<ui::View>& root) : OrvPlayerLayer(root) {}
    std::shared_ptr<ui::Button> lockBtn_;
};
