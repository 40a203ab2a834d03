#pragma once

#include "player/OrvPlayerLayer.h"

#include <array>
#include <memory>

class OrvPlayerConfig;
namespace ui {
class Button;
class Control;
} // namespace ui

// The share panel: a dimmed cover over the whole player with the four share targets in a row in its middle.
// A target shares the channel being watched and closes the panel; a tap outside the row closes it.
class OrvPlayerShareLayer : public OrvPlayerLayer {
public:
    static constexpr double kButtonSide = 50;
    static constexpr double kGap = 15;
    // Four buttons and three gaps: the box is as wide as its row.
    static constexpr double kBoxWidth = 4 * kButtonSide + 3 * kGap;
    static constexpr double kBoxHeight = 44;
    static constexpr const char* kDefaultTitle = "OmbraTV";
    static constexpr const char* kDefaultDescription = "我正在用OmbraTV观看 %@ 的直播，这个B装的你看给多少分？";

    static std::shared_ptr<OrvPlayerShareLayer> create(const std::shared_ptr<ui::View>& root,
                                                       std::shared_ptr<OrvPlayerConfig> config);

    // Starts hidden.
    void attach() override;
    // A target's action: its tag is the share target (0 moments, 1 friends, 2 Weibo, 3 QQ).
    void onClickShareBtn(ui::Control& sender);

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    const std::shared_ptr<ui::View>& box() const { return box_; }
    const std::array<std::shared_ptr<ui::Button>, 4>& shareButtons() const { return buttons_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

protected:
    OrvPlayerShareLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    void setUp() override;

private:
    std::shared_ptr<OrvPlayerConfig> config_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::View> box_;
    std::array<std::shared_ptr<ui::Button>, 4> buttons_;
};
