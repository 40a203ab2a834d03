#pragma once

#include "player/OrvPlayerBillLayerDelegate.h"
#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerLayer.h"

#include <memory>

// The programme list panel of the channel being played. Starts hidden.
class OrvPlayerBillLayer : public OrvPlayerLayer {
public:
    // initLayerAttachTo:andConfig:. The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerBillLayer> create(const std::shared_ptr<ui::View>& root,
                                                      std::shared_ptr<OrvPlayerConfig> config);

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    std::weak_ptr<OrvPlayerBillLayerDelegate> delegate;

    void attach() override;

    void autoFadeOutControlBar();
    void oneFingerTwoTaps() override { autoFadeOutControlBar(); }

private:
    OrvPlayerBillLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    std::shared_ptr<OrvPlayerConfig> config_;
};
