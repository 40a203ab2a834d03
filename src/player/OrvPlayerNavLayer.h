#pragma once

#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerNavLayerDelegate.h"

#include <memory>

class BaseLabel;
class OrvPlayerConfig;
namespace ui {
class Button;
class Control;
} // namespace ui

// The top bar: the channel's name over a half-dark strip, with the share button at its right end.
class OrvPlayerNavLayer : public OrvPlayerLayer {
public:
    static constexpr double kTitleLeft = 40;
    static constexpr double kTitleHeight = 30;
    static constexpr double kShareWidth = 50;
    static constexpr double kShareHeight = 30;

    // The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerNavLayer> create(const std::shared_ptr<ui::View>& root,
                                                     std::shared_ptr<OrvPlayerConfig> config);

    // The share button's action.
    void didShareBtn();

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    const std::shared_ptr<BaseLabel>& titleLabel() const { return titleLabel_; }
    // The share button, made on first use.
    std::shared_ptr<ui::Button> lineBtn();

    std::weak_ptr<OrvPlayerNavLayerDelegate> delegate;

protected:
    OrvPlayerNavLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    void setUp() override;

private:
    std::shared_ptr<OrvPlayerConfig> config_;
    std::shared_ptr<BaseLabel> titleLabel_;
    std::shared_ptr<ui::Button> lineBtn_;
};
