#pragma once

#include "player/OrvPlayerBottomLayerDelegate.h"
#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerLayer.h"

#include <memory>

namespace ui {
class Button;
}

// The bottom control bar: play and pause, full screen, and the two toggles of the programme and route lists.
// It keeps no playback state: the player view sets the buttons' selected states.
class OrvPlayerBottomLayer : public OrvPlayerLayer {
public:
    // initLayerAttachTo:andConfig:. The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerBottomLayer> create(const std::shared_ptr<ui::View>& root,
                                                        std::shared_ptr<OrvPlayerConfig> config);

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    std::weak_ptr<OrvPlayerBottomLayerDelegate> delegate;

    // Selected while playing.
    const std::shared_ptr<ui::Button>& playBtn();
    // Selected while in full screen (landscape).
    const std::shared_ptr<ui::Button>& screenBtn();
    const std::shared_ptr<ui::Button>& billBtn();
    const std::shared_ptr<ui::Button>& routeBtn();

    // Both panel toggles unselected (the overlay hid).
    void clearBtnSelect();

    // The play button's action.
    void didPlayControl();

private:
    OrvPlayerBottomLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);

    std::shared_ptr<OrvPlayerConfig> config_;
    std::shared_ptr<ui::Button> playBtn_;
    std::shared_ptr<ui::Button> screenBtn_;
    std::shared_ptr<ui::Button> billBtn_;
    std::shared_ptr<ui::Button> routeBtn_;
};
