#pragma once

#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerNavLayerDelegate.h"

#include <memory>

// The top bar: the channel's name and the share button.
class OrvPlayerNavLayer : public OrvPlayerLayer {
public:
    // initLayerAttachTo:andConfig:. The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerNavLayer> create(const std::shared_ptr<ui::View>& root,
                                                     std::shared_ptr<OrvPlayerConfig> config);

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    std::weak_ptr<OrvPlayerNavLayerDelegate> delegate;

    // The share button's action.
    void didShareBtn();

private:
    OrvPlayerNavLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    std::shared_ptr<OrvPlayerConfig> config_;
};
