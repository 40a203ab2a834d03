#pragma once

#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerLayer.h"

#include <memory>

// The share panel: a dimmed overlay over the whole player with the share targets. Starts hidden.
class OrvPlayerShareLayer : public OrvPlayerLayer {
public:
    // initLayerAttachTo:andConfig:
    static std::shared_ptr<OrvPlayerShareLayer> create(const std::shared_ptr<ui::View>& root,
                                                       std::shared_ptr<OrvPlayerConfig> config);

    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }

    void attach() override;

private:
    OrvPlayerShareLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config);
    std::shared_ptr<OrvPlayerConfig> config_;
};
