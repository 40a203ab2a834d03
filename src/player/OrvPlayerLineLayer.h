#pragma once

#include "core/model/RouteModel.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLineLayerDelegate.h"

#include <cstdint>
#include <memory>
#include <vector>

// The route list: the channel's routes with the one being played checked. The player view asks it for the next
// route when the current one fails. Starts hidden.
class OrvPlayerLineLayer : public OrvPlayerLayer {
public:
    // initLayerAttachTo:. The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerLineLayer> create(const std::shared_ptr<ui::View>& root);

    std::weak_ptr<OrvPlayerLineLayerDelegate> delegate;

    void attach() override;

    // Keeps the routes and checks the first.
    void setRouteData(std::vector<RouteModel> routes);
    const std::vector<RouteModel>& routes() const { return routes_; }
    int64_t selectedIndex() const { return selectedIndex_; }

    // Moves the check to the next route and asks the delegate to play it. False, with the check left where it
    // is, when no route follows, nobody can switch, or there is no network.
    bool autoSwitchingPlay();

    void autoFadeOutControlBar();
    void oneFingerTwoTaps() override { autoFadeOutControlBar(); }

private:
    explicit OrvPlayerLineLayer(const std::shared_ptr<ui::View>& root) : OrvPlayerLayer(root) {}

    std::vector<RouteModel> routes_;
    int64_t selectedIndex_ = 0;
};
