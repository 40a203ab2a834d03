#pragma once

#include "core/ui/BaseButton.h"
#include "player/OrvPlayerBottomLayerDelegate.h"
#include "player/OrvPlayerLayer.h"

#include <memory>

class OrvPlayerConfig;
namespace ui {
class Button;
class Control;
} // namespace ui

// The bottom control bar: play/pause, full screen, and the two panel toggles ("节目" and "清晰度"). It keeps no
// playback state: the player view sets the play and full-screen buttons' states; the bar flips the toggles, of
// which at most one is selected.
class OrvPlayerBottomLayer : public OrvPlayerLayer {
public:
    static constexpr double kHeight = 45;
    static constexpr const char* kSelectedColor = "#2f90e6";

    // The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerBottomLayer> create(const std::shared_ptr<ui::View>& root,
                                                        std::shared_ptr<OrvPlayerConfig> config);

    // Button actions.
    void didPlayControl(ui::Control& sender);
    void didChangeLine(ui::Control& sender);
    void didChannelBill(ui::Control& sender);
    void didScreenFull(ui::Control& sender);

    // Both toggles unselected with white borders (the controls are going away).
    void clearBtnSelect();
    // Turns the device to a device-orientation value (1 portrait, 3 landscape left, ...).
    void interfaceOrientation(int orientation);

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    std::shared_ptr<ui::Button> playBtn();
    std::shared_ptr<ui::Button> screenBtn();
    std::shared_ptr<BaseButton> billBtn();
    std::shared_ptr<BaseButton> routeBtn();

    std::weak_ptr<OrvPlayerBottomLayerDelegate> delegate;

protected:
    OrvPlayerBottomLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    void setUp() override;

private:
    std::shared_ptr<BaseButton> makeToggle(const char* title);
    // Flips `tapped`, clears `other`, and gives both their border colours; the new state of `tapped`.
    bool toggle(ui::Button& tapped, ui::Button& other);

    std::shared_ptr<OrvPlayerConfig> config_;
    std::shared_ptr<ui::Button> playBtn_;
    std::shared_ptr<ui::Button> screenBtn_;
    std::shared_ptr<BaseButton> billBtn_;
    std::shared_ptr<BaseButton> routeBtn_;
};
