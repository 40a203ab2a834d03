#pragma once

#include "core/model/RouteModel.h"
#include "platform/ui/TableView.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLineLayerDelegate.h"

#include <cstdint>
#include <memory>
#include <vector>

// The route list: the channel's routes by name, the one being played checked. The user switches by tapping a
// row; the player view asks the same object for the next route when the current one fails. Routes are tried in
// list order and never wrap around.
class OrvPlayerLineLayer : public OrvPlayerLayer, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kSeparatorColor = "#1F1F1F";

    // The root view becomes the delegate when it is one.
    static std::shared_ptr<OrvPlayerLineLayer> create(const std::shared_ptr<ui::View>& root);

    // Starts hidden.
    void attach() override;
    // Keeps the routes, checks the first, reloads.
    void setRouteData(std::vector<RouteModel> routes);
    // Moves the check to the next route and asks the delegate to play it. False, with the check left where it
    // was, when the current route is the last one, nobody can switch, or there is no network.
    bool autoSwitchingPlay();
    void autoFadeOutControlBar();
    void oneFingerTwoTaps() override;

    const std::vector<RouteModel>& routes() const { return routes_; }
    int64_t selectedIndex() const { return selectedIndex_; }
    const std::shared_ptr<ui::TableView>& lineTable() const { return lineTable_; }

    std::weak_ptr<OrvPlayerLineLayerDelegate> delegate;

    // Table data source and delegate.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView&) override;

protected:
    explicit OrvPlayerLineLayer(const std::shared_ptr<ui::View>& root) : OrvPlayerLayer(root) {}
    void setUp() override;

private:
    std::vector<RouteModel> routes_;
    int64_t selectedIndex_ = 0;
    std::shared_ptr<ui::TableView> lineTable_;
};
