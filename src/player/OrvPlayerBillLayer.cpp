/*
 * Drives the programme panel. A paged feed fills the table, and a reservation runs from a tap
 * through a background state check, a server request and a background database write, then back to
 * the main thread. Each stage after the tap holds the layer only weakly, so the panel may go at
 * any point. The ReservationChanges entry begun on a tap is ended on every path, while spinner and
 * row updates are skipped once the layer is gone. bills_ stays unset until the first show, and
 * that is what lets later shows skip loading.
 */
#include "player/OrvPlayerBillLayer.h"

#include "core/db/DBHelper.h"
#include "core/db/ReservationChanges.h"
#include "core/model/ModelMapper.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/AppState.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "player/BillTableViewCell.h"
#include "player/OrvPlayerConfig.h"

OrvPlayerBillLayer::OrvPlayerBillLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerBillLayer> OrvPlayerBillLayer::create(const std::shared_ptr<ui::View>& root,
                                                               std::shared_ptr<OrvPlayerConfig> config) {
    auto layer = finish(std::shared_ptr<OrvPlayerBillLayer>(new OrvPlayerBillLayer(root, std::move(config))));
    // The cast gives null when the root is not a delegate, and autoFadeOutControlBar then does
    // nothing.
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerBillLayerDelegate>(root);
    return layer;
}

OrvPlayerBillLayer::~OrvPlayerBillLayer() {
    // feed_ is null only when the layer goes before setUp has made the feed.
    if (feed_)
        feed_->cancel();
}

void OrvPlayerBillLayer::setUp() {
    OrvPlayerLayer::setUp();
    auto view = layerView();
    view->setBackgroundColor(ui::Color::black().withAlpha(0.5));
    // The layer must already be owned by a shared_ptr here, because shared_from_this supplies the
    // weak references handed to the table and the callbacks.
    auto self = std::static_pointer_cast<OrvPlayerBillLayer>(shared_from_this());

    lineTable_ = std::make_shared<ui::TableView>();
    lineTable_->setContentInset({20, 0, 20, 0});
    // The first row starts below the top margin.
    lineTable_->setContentOffset({0, -20});
    lineTable_->setBackgroundColor(ui::Color::clear());
    // Delegate and data source are handed over as weak references to the layer.
    lineTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    lineTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    lineTable_->setTableFooterView(std::make_shared<ui::View>());
    lineTable_->setSeparatorColor(ui::Color::fromHex(kSeparatorColor));
    lineTable_->setSeparatorInset({});
    view->addSubview(lineTable_);
    lineTable_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view); });

    // The spinner dims the whole panel while a request runs, and is out of the way otherwise.
    indicatorView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White);
    indicatorView_->setHidesWhenStopped(true);
    indicatorView_->setBackgroundColor(ui::Color::black().withAlpha(0.3));
    view->addSubview(indicatorView_);
    indicatorView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view); });

    footer_ = ui::RefreshComponent::create<ui::RefreshAutoFooter>(
        rt::weakCallback(self, [](auto layer) { layer->getBillData(true); }));
    footer_->setActivityIndicatorViewStyle(ui::ActivityIndicatorStyle::White);
    // The footer stays hidden until a page has shown whether more pages remain.
    footer_->setHidden(true);
    lineTable_->setRefreshFooter(footer_);
    // The feed is made last, because its callbacks use the spinner and the footer made above.
    makeFeed();
}

void OrvPlayerBillLayer::attach() {
    OrvPlayerLayer::attach();
    disappear();
}

void OrvPlayerBillLayer::show() {
    OrvPlayerLayer::show();
    // A set bills_ means loading has already started once, so later shows only display what is
    // kept.
    if (bills_)
        return;
    // The status view is made only at the first show, and the feed callbacks check that it exists
    // before using it.
    dataStatusView_ = PelDataStatusView::createOver(layerView());
    dataStatusView_->hideImageView();
    dataStatusView_->setRetryBlcok(
        rt::weakCallback(std::static_pointer_cast<OrvPlayerBillLayer>(shared_from_this()), [](auto layer) {
            // A retry resets the status view, brings the spinner back and asks for the first page
            // again.
            if (layer->dataStatusView_)
                layer->dataStatusView_->setState(0);
            layer->indicatorView_->startAnimating();
            layer->getBillData(false);
        }));
    // bills_ is set before the request, so a second show while the request runs starts no other
    // one.
    bills_.emplace();
    indicatorView_->startAnimating();
    getBillData(false);
}

void OrvPlayerBillLayer::endFooterRefreshing() {
    // This check is needed because the end of a first-page request reaches here too, when the
    // footer never started refreshing.
    if (footer_->isRefreshing())
        footer_->endRefreshing();
}

void OrvPlayerBillLayer::makeFeed() {
    std::weak_ptr<OrvPlayerBillLayer> weak = std::static_pointer_cast<OrvPlayerBillLayer>(shared_from_this());
    Feed::Client client;
    client.command = "epg_list";
    // The layer is read when each request is built. With no layer or no config the channel id sent
    // is 0. The page number comes from the feed's request, and the page size is always
    // ListPager::kPageSize.
    client.params = [weak](const ListPager::Request& request) {
        auto layer = weak.lock();
        return rt::Json{{"channel_id", layer && layer->config_ ? layer->config_->channel_id : 0},
                        {"page", request.page},
                        {"perPageSize", ListPager::kPageSize}};
    };
    // The reply's "code" is not examined: a page counts by its entries alone.
    client.refused = [](const rt::Json&, const ListPager::Request&) { return false; };
    client.parse = &GuidePage::read;
    // Every request end stops both busy indicators: the panel spinner and the footer's own.
    client.ended = rt::weakCallback(this, [](auto layer) {
        layer->indicatorView_->stopAnimating();
        layer->endFooterRefreshing();
    });
    client.show = rt::weakCallback(this, [](auto layer, GuidePage page, const ListPager::Request& request) {
        layer->applyPage(std::move(page), request);
    });
    // When a request gives nothing back and the list has no rows yet, the status view goes to
    // state 1. Rows already listed stay as they are.
    client.gaveBack = [weak](const ListPager::Request&, bool, bool) {
        auto layer = weak.lock();
        if (layer && (!layer->bills_ || layer->bills_->empty()) && layer->dataStatusView_)
            layer->dataStatusView_->setState(1);
    };
    feed_ = Feed::create(std::move(client));
}

void OrvPlayerBillLayer::getBillData(bool more) {
    // The feed chooses the page to ask for: the next one when more is true, the first one
    // otherwise.
    feed_->load(more);
}

int64_t OrvPlayerBillLayer::pageIndex() const {
    // Before the feed exists, page 1 is reported.
    return feed_ ? feed_->pager().pageIndex() : 1;
}

void OrvPlayerBillLayer::applyPage(GuidePage page, const ListPager::Request& request) {
    // The list is made here too, because getBillData is public and a page may come before any
    // show.
    if (!bills_)
        bills_.emplace();
    // A first-page reply replaces the list and a next-page reply appends to it. For example, 30
    // rows plus a further page of 12 gives 42.
    if (!request.more)
        bills_->clear();
    for (auto& model : page.entries)
        bills_->push_back(std::move(model));
    // State 2 is set only when the list ends up empty. An empty further page after earlier rows
    // changes nothing.
    if (page.entries.empty() && bills_->empty() && dataStatusView_)
        dataStatusView_->setState(2);
    // The pager uses the total the server reports to decide whether the footer still has pages to
    // fetch.
    footer_->setHidden(feed_->pager().isLoadMoreFooterHidden(page.total));
    lineTable_->reloadData();
}

void OrvPlayerBillLayer::autoFadeOutControlBar() {
    if (auto d = delegate.lock())
        d->autoFadeOutControlBar();
}

// A double tap in the panel is passed on to the delegate in the same way as a scroll.
void OrvPlayerBillLayer::oneFingerTwoTaps() {
    autoFadeOutControlBar();
}

void OrvPlayerBillLayer::scrollViewDidScroll(ui::ScrollView&) {
    autoFadeOutControlBar();
}

int OrvPlayerBillLayer::numberOfRowsInSection(ui::TableView&, int) {
    return bills_ ? int(bills_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> OrvPlayerBillLayer::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& path) {
    // Cells are reused by identifier. A new cell is made only when none is free, and its selection
    // highlight is turned off.
    auto cell = std::dynamic_pointer_cast<BillTableViewCell>(table.dequeueReusableCell(BillTableViewCell::kIdentifier));
    if (!cell) {
        cell = std::make_shared<BillTableViewCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // When no model is found for the row, setBillData gets null and the row shows blank.
    const std::shared_ptr<EPGModel>* model = bills_ ? objectAtIndexSafe(*bills_, path.row) : nullptr;
    cell->setBillData(model ? model->get() : nullptr);
    return cell;
}

void OrvPlayerBillLayer::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Zero insets and margins let the separators run from edge to edge.
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

void OrvPlayerBillLayer::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    autoFadeOutControlBar();
    // A tap on a row with no model behind it does nothing, not even the ReservationChanges check.
    const std::shared_ptr<EPGModel>* found = bills_ ? objectAtIndexSafe(*bills_, path.row) : nullptr;
    if (!found)
        return;
    std::shared_ptr<EPGModel> model = *found;
    // While a reserve or cancel of this programme is on its way, from here or another screen, a further tap
    // would send a second one: the tap does nothing until the first has ended.
    if (!ReservationChanges::begin(model->channel_id, model->epg_playtime))
        return;
    // The row number is kept so the result can return to its row. refreshRow checks that the row
    // still holds this model.
    int64_t row = path.row;
    indicatorView_->startAnimating();
    // The state may have changed since the page came (the programme started, or was reserved elsewhere); the
    // database is read off the main thread.
    std::weak_ptr<OrvPlayerBillLayer> weak = std::static_pointer_cast<OrvPlayerBillLayer>(shared_from_this());
    // Both hops hold the layer only weakly. When the layer has gone by the time the state is
    // known, the change is ended here, so later taps of the programme are not refused.
    rt::postToGlobal([weak, model, row] {
        const int64_t state = Utils::computeBillState(model->channel_id, model->epg_playtime, model->epg_endtime);
        rt::postToMain([weak, model, row, state] {
            if (auto layer = weak.lock())
                layer->tappedEntry(model, state, row);
            else
                ReservationChanges::end(model->channel_id, model->epg_playtime);
        });
    });
}

void OrvPlayerBillLayer::tappedEntry(const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row) {
    // An ended or live programme can be neither reserved nor cancelled. The state just read is
    // shown on its row, and the change ends without any request.
    if (state == BillStateEnded || state == BillStateLive) {
        ReservationChanges::end(model->channel_id, model->epg_playtime);
        indicatorView_->stopAnimating();
        model->channel_state = state;
        refreshRow(model, row);
        return;
    }
    // pre_status 0 asks the server to reserve. Every other state that reaches here, such as
    // reserved, sends 1, a cancellation.
    rt::Json params = {{"channel_id", model->channel_id},
                       {"mix_id", model->epg_id},
                       {"pre_type", "1"},
                       {"pre_status", state == BillStateReservable ? "0" : "1"},
                       {"mem_id", "0"}};
    std::weak_ptr<OrvPlayerBillLayer> weak = std::static_pointer_cast<OrvPlayerBillLayer>(shared_from_this());
    // The channel name is copied now, because the answer may come after the layer has gone.
    std::string channelName = config_ ? config_->channelName : std::string();
    OrvRequestService::requestWithCommand(
        "post_user_predate", params,
        [weak, model, state, row, channelName](const rt::Json& reply) {
            predateAnswered(weak, reply, model, state, row, channelName);
        },
        [weak, model](const OrvRequestError& error) {
            // A failure ends the change first, whether or not the layer remains. A cancelled
            // request shows no message.
            ReservationChanges::end(model->channel_id, model->epg_playtime);
            auto layer = weak.lock();
            if (!layer)
                return;
            layer->indicatorView_->stopAnimating();
            if (!error.cancelled())
                Utils::showTextHudString(kNetworkFailed);
        });
}

void OrvPlayerBillLayer::predateAnswered(const std::weak_ptr<OrvPlayerBillLayer>& weak, const rt::Json& reply,
                                         const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row,
                                         const std::string& channelName) {
    // Only a readable code is an answer to a change; anything else counts as a failed connection and changes
    // nothing.
    const auto code = ModelMapper::replyCode(reply);
    const bool accepted = code == 0;
    if (accepted) {
        // On acceptance the local write goes ahead even without the layer, and that write's
        // main-thread step ends the change.
        writeReservation(weak, model, state, row, channelName);
        return;
    }
    ReservationChanges::end(model->channel_id, model->epg_playtime);
    auto layer = weak.lock();
    if (!layer)
        return;
    layer->indicatorView_->stopAnimating();
    if (!code) {
        Utils::showTextHudString(kNetworkFailed);
        return;
    }
    // A refusal that carries a code shows the server's msg when it is a string. Otherwise no
    // message appears.
    auto msg = reply.find("msg");
    if (msg != reply.end() && msg->is_string())
        Utils::showTextHudString(msg->get<std::string>());
}

void OrvPlayerBillLayer::reserveLocalData(const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row) {
    // The layer is held strongly only for this call, and writeReservation receives it as a weak
    // reference.
    writeReservation(std::static_pointer_cast<OrvPlayerBillLayer>(shared_from_this()), model, state, row,
                     config_ ? config_->channelName : std::string());
}

void OrvPlayerBillLayer::writeReservation(const std::weak_ptr<OrvPlayerBillLayer>& weak,
                                          const std::shared_ptr<EPGModel>& model, int64_t state, int64_t row,
                                          const std::string& channelName) {
    // Any state other than reservable is treated as a cancellation.
    bool reserve = state == BillStateReservable;
    // The background step reads only this copy. The shared model is written only later, on the
    // main thread.
    EPGModel entry = *model;
    rt::postToGlobal([weak, model, entry, reserve, channelName, row] {
        auto& db = DBHelper::sharedDBManage();
        // Reservations are keyed by the channel id text and the start time text, the same pair the
        // delete uses.
        std::string channelId = DBHelper::textOfChannelId(entry.channel_id);
        std::string start = DBHelper::textOfStartTime(entry.epg_playtime);
        // A programme reserved meanwhile from elsewhere keeps its one row: the store writes nothing then.
        bool ok = reserve ? db.bookInsert(channelId, "", channelName, DBHelper::textOfChannelId(entry.epg_id), start,
                                          entry.epg_name, "", "3", "1", Utils::dayKeyFromDate(entry.epg_playtime))
                          : db.bookDeleteWithId(channelId, start);
        rt::postToMain([weak, model, entry, reserve, ok, row] {
            // The change is ended first on every outcome, so the programme can be tapped again
            // even after a failed write.
            ReservationChanges::end(entry.channel_id, entry.epg_playtime);
            auto layer = weak.lock();
            if (layer)
                layer->indicatorView_->stopAnimating();
            if (!ok) {
                OMBRA_LOG("local reservation write failed");
                // The failure message is shown even when the panel has gone.
                Utils::showTextHudString(reserve ? kReserveFailed : kCancelFailed);
                return;
            }
            // For example, a reservable entry just reserved becomes reserved, and a reserved one
            // just cancelled becomes reservable. The model is updated even when the panel is gone.
            model->channel_state = reserve ? BillStateReserved : BillStateReservable;
            if (layer)
                layer->refreshRow(model, row);
            // The row is in the table now, whether or not the panel is still there to show it.
            AppState::shared().rebuildReminders();
            // Other screens hear of the change only after the table and the reminders are up to
            // date.
            ReservationChanges::post({entry.channel_id, entry.epg_playtime, reserve});
        });
    });
}

void OrvPlayerBillLayer::refreshRow(const std::shared_ptr<EPGModel>& model, int64_t row) {
    const std::shared_ptr<EPGModel>* found = bills_ ? objectAtIndexSafe(*bills_, row) : nullptr;
    // A reload may have put another model at this row number in the meantime, and such a row is
    // left alone.
    if (!found || *found != model)
        return;
    // A row out of view gives no cell. The updated model is shown when that row is next filled
    // from it.
    auto cell = std::dynamic_pointer_cast<BillTableViewCell>(lineTable_->cellForRowAtIndexPath({0, int(row)}));
    if (cell)
        cell->setReserveStatus(model->channel_state);
}
