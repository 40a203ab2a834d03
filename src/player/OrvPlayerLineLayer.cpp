/*
 * Route list panel: setUp() builds a table that fills the layer view, with this object as its data
 * source and delegate. setRouteData() loads the routes and checks row 0. selectedIndex_ alone
 * decides the check mark, which reloadData() redraws after each change. A row tap and
 * autoSwitchingPlay() both move the index and then call the delegate's didLineIndex(). Taps on the
 * current row, scrolling and taps on the layer only re-arm the controls' auto-hide.
 */
#include "player/OrvPlayerLineLayer.h"

#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"

std::shared_ptr<OrvPlayerLineLayer> OrvPlayerLineLayer::create(const std::shared_ptr<ui::View>& root) {
    auto layer = finish(std::shared_ptr<OrvPlayerLineLayer>(new OrvPlayerLineLayer(root)));
    // A root that is not an OrvPlayerLineLayerDelegate leaves delegate empty. Row taps then change
    // nothing, and autoSwitchingPlay() always returns false.
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerLineLayerDelegate>(root);
    return layer;
}

void OrvPlayerLineLayer::setUp() {
    OrvPlayerLayer::setUp();
    auto view = layerView();
    view->setBackgroundColor(ui::Color::black().withAlpha(0.5));

    lineTable_ = std::make_shared<ui::TableView>();
    lineTable_->setContentInset({20, 0, 20, 0});
    // The first row starts below the top margin.
    lineTable_->setContentOffset({0, -20});
    lineTable_->setBackgroundColor(ui::Color::clear());
    // shared_from_this() works here only because finish() runs setUp() after the shared_ptr
    // exists. The table gets weak pointers, so it never keeps the layer alive.
    auto self = std::static_pointer_cast<OrvPlayerLineLayer>(shared_from_this());
    lineTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    lineTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    lineTable_->setTableFooterView(std::make_shared<ui::View>());
    lineTable_->setSeparatorColor(ui::Color::fromHex(kSeparatorColor));
    lineTable_->setSeparatorInset({});
    view->addSubview(lineTable_);
    lineTable_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view); });
}

void OrvPlayerLineLayer::attach() {
    OrvPlayerLayer::attach();
    disappear();
}

void OrvPlayerLineLayer::setRouteData(std::vector<RouteModel> routes) {
    routes_ = std::move(routes);
    // New routes always restart at the first one, even when the old index was further along.
    selectedIndex_ = 0;
    lineTable_->reloadData();
}

bool OrvPlayerLineLayer::autoSwitchingPlay() {
    // Example: with 3 routes and index 2, 2 + 1 >= 3, so there is no route left to fall to. An
    // empty list also returns false, at index 0.
    if (selectedIndex_ + 1 >= int64_t(routes_.size()))
        return false;
    auto d = delegate.lock();
    if (!d)
        return false;
    // No network leaves the index where it was, so a later call tries the same next route again.
    if (Utils::netType() < 1)
        return false;
    // The index moves before didLineIndex(), because the player view's reload can fail at once and
    // call autoSwitchingPlay() again. That second call must start from this route.
    selectedIndex_ += 1;
    lineTable_->reloadData();
    d->didLineIndex(selectedIndex_);
    return true;
}

void OrvPlayerLineLayer::autoFadeOutControlBar() {
    if (auto d = delegate.lock())
        d->autoFadeOutControlBar();
}

void OrvPlayerLineLayer::oneFingerTwoTaps() {
    autoFadeOutControlBar();
}

int OrvPlayerLineLayer::numberOfRowsInSection(ui::TableView&, int) {
    return int(routes_.size());
}

std::shared_ptr<ui::TableViewCell> OrvPlayerLineLayer::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->textLabel()->setTextColor(ui::Color::white());
        cell->setTintColor(ui::Color::white()); // the check mark
        cell->setBackgroundColor(ui::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // When no route comes back for the row, its title is empty.
    const RouteModel* route = objectAtIndexSafe(routes_, path.row);
    cell->textLabel()->setText(route ? route->channel_route_name : std::string());
    cell->setAccessoryType(path.row == selectedIndex_ ? ui::TableViewCellAccessory::Checkmark
                                                      : ui::TableViewCellAccessory::None);
    return cell;
}

void OrvPlayerLineLayer::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Cleared per cell as well as on the table, so each separator spans the full width.
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

void OrvPlayerLineLayer::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    auto d = delegate.lock();
    // With no delegate, or a tap on the row already playing, playback is not restarted; the tap
    // only keeps the controls up.
    if (d && path.row != selectedIndex_) {
        selectedIndex_ = path.row;
        lineTable_->reloadData();
        d->didLineIndex(selectedIndex_);
        return;
    }
    autoFadeOutControlBar();
}

// Scrolling counts as activity, so the bars stay up while the user browses routes.
void OrvPlayerLineLayer::scrollViewDidScroll(ui::ScrollView&) {
    autoFadeOutControlBar();
}
