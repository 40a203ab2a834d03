/*
 * Shows the programme guide of one channel for one day as a paged, pull-to-refresh table, with a
 * two-segment bar above it whose pickers choose the channel and the day. Loading the page fetches
 * the channel list, parses it off the main queue and builds the bar and both pickers, then asks
 * the feed for the first guide page. Each new channel or day goes through reloadFirstPage, and the
 * feed's callbacks then replace or extend the rows, end the spinners and set the status view.
 * Channel-list replies carry a serial, so only the newest request's reply is applied; reservation
 * changes from elsewhere update matching rows in place.
 */
#include "browse/LiveAllViewController.h"

#include "browse/ChannelAllView.h"
#include "browse/EpgTimeView.h"
#include "browse/PlayBillTableViewCell.h"
#include "browse/QuinSegmentedControl.h"
#include "core/db/ReservationChanges.h"
#include "core/model/ModelMapper.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/ProgrammeOpener.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/Screen.h"

namespace {

// Every size on this page scales with the screen width, so the same layout holds on any screen.
double screenWidth() {
    return ui::Screen::bounds().width();
}

} // namespace

std::shared_ptr<LiveAllViewController> LiveAllViewController::create() {
    return std::make_shared<LiveAllViewController>();
}

// Builds the two-segment bar: the channel title and the day. With a width of 320, the arrow image
// is 20 wide and the title font is 12.5.
std::shared_ptr<QuinSegmentedControl> LiveAllViewController::makeFilterBar(double width,
                                                                           const std::string& firstTitle) {
    auto bar = QuinSegmentedControl::initWithSectionTitles({firstTitle, kToday});
    // -1 means no segment is selected, so no picker is open; every path that closes a picker sets
    // it back to -1.
    bar->setSelectedSegmentIndex(-1);
    bar->selectionStyle = QuinSegmentedControl::SelectionStyleFullWidthStripe;
    bar->setSelectionIndicatorLocation(QuinSegmentedControl::LocationDown);
    bar->verticalDividerColor = ui::Color::fromHex("#dbdbdb");
    bar->selectionIndicatorColor = ui::Color::fromHex("#2f90e6");
    bar->selectionIndicatorHeight = 1;
    bar->rightImage = ui::Image::named("down_arrow");
    bar->rightSelectedImage = ui::Image::named("down_arrow_selected");
    bar->rightImageSize = width * 0.0625;
    bar->cancelEnabled = true;
    bar->verticalDividerEnabled = true;
    bar->titleTextAttributes = ui::TextAttributes(ui::Font::systemFont(width / 25.6), ui::Color::fromHex("#333333"));
    bar->selectedTitleTextAttributes = ui::TextAttributes(std::nullopt, ui::Color::fromHex("#2f90e6"));
    return bar;
}

// Only valid once the controller is owned by a shared_ptr, as it is when made by create.
std::shared_ptr<LiveAllViewController> LiveAllViewController::self() {
    return std::static_pointer_cast<LiveAllViewController>(shared_from_this());
}

std::string LiveAllViewController::dayKey(double day) {
    return Utils::dayKeyFromDate(day);
}

// Days are compared by day key, not by time, so any time today shows as kToday; other days show as
// month and day.
std::string LiveAllViewController::dayTitle(double day, double now) {
    return dayKey(day) == dayKey(now) ? std::string(kToday) : Utils::stringTimeFromDate("MM月dd日", day);
}

void LiveAllViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto me = self();
    auto page = view();
    page->setBackgroundColor(ui::Color::fromHex("#f1f1f1"));
    // The guide starts at the current time and uses its day key as today.
    epgDayTime_ = Utils::currentTime();

    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 0, 0}, ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::white());
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    tableView_->setSeparatorInset({});
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(me));
    page->addSubview(tableView_);
    // A pull clears the status view and asks again for the first page of the current channel and
    // day; reloadFirstPage also ends up here through beginRefreshing.
    header_ = ui::RefreshComponent::create<OrvHeaderRefresh>(rt::weakCallback(me, [](auto guide) {
        guide->dataStatusView_->setState(0);
        guide->getBillData(false);
    }));
    tableView_->setRefreshHeader(header_);
    footer_ = ui::RefreshComponent::create<ui::RefreshAutoFooter>(
        rt::weakCallback(me, [](auto guide) { guide->getBillData(true); }));
    footer_->setHidden(true);
    tableView_->setRefreshFooter(footer_);
    makeFeed();

    dataStatusView_ = PelDataStatusView::createOver(page);
    // A day with nothing in it can be pulled again, as the list under it can.
    dataStatusView_->setNoDataTouch(PelDataStatusView::NoDataTouch::PassedToList);
    dataStatusView_->setRetryBlcok(rt::weakCallback(me, [](auto guide) {
        guide->dataStatusView_->setState(0);
        // True only after the first page for a newly chosen channel or day failed and the rows
        // were emptied; otherwise the failure came from the channel list, so the whole page is
        // built again from it.
        if (guide->retryFirstPage_) {
            // The channel and day the person chose stay chosen: only their first page is asked for again.
            guide->showProgressHud();
            guide->getBillData(false);
        } else {
            guide->getChannelList();
        }
    }));

    // An entry reserved or cancelled anywhere shows its new state on its row here at once.
    ReservationChanges::observe<LiveAllViewController>(
        me, [](LiveAllViewController& guide, const ReservationChanges::Change& change) {
            // Each entry's own state is passed in, and a state comes back only for entries the
            // change concerns. The model is updated before its visible cell, so the new state
            // stays with the entry.
            for (const auto& entry : guide.channels_) {
                if (auto state = change.stateFor(entry->channel_id, entry->epg_playtime, entry->channel_state)) {
                    entry->channel_state = *state;
                    guide.showState(entry, *state);
                }
            }
        });

    // The guide stays empty until the channel list has built the bar and the first page arrives.
    channels_.clear();
    getChannelList();
}

// The observer was registered with the shared pointer; stopping it by this ends it before the
// object goes.
LiveAllViewController::~LiveAllViewController() {
    ReservationChanges::stopObserving(this);
}

// Leaving the page closes an open picker, so the page never comes back with a half-open bar.
void LiveAllViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    if (segmentedControl_ && segmentedControl_->selectedSegmentIndex() >= 0) {
        segmentedControl_->setSelectedSegmentIndex(-1);
        channelAllView_->setAlpha(0);
        epgTimeView_->setAlpha(0);
    }
}

// The channel list.

void LiveAllViewController::getChannelList() {
    showProgressHud();
    // A newer request makes every older reply stale, both here and after its parse.
    uint64_t serial = ++channelListSerial_;
    auto me = self();
    OrvRequestService::requestWithCommand(
        "channel_list", {{"cat_id", "0"}},
        rt::weakCallback(me,
                         [serial](auto guide, const rt::Json& reply) { guide->channelListAnswered(serial, reply); }),
        rt::weakCallback(me, [serial](auto guide, const OrvRequestError& e) { guide->channelListFailed(serial, e); }));
}

void LiveAllViewController::channelListAnswered(uint64_t serial, const rt::Json& reply) {
    if (serial != channelListSerial_)
        return;
    const rt::Json* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
    // Only a non-empty "data" array counts as channels. On success the progress notice stays up
    // until the feed's first page ends.
    if (!data || !data->is_array() || data->empty()) {
        // Without channels there is no bar and nothing to pull: the retry is the only way on.
        hideProgressHud();
        dataStatusView_->setState(1);
        return;
    }
    auto weak = std::weak_ptr<LiveAllViewController>(self());
    // The reply goes along shared, not copied here, and is let go with the parse.
    rt::postToGlobal([weak, serial, kept = OrvRequestService::keep(reply)]() mutable {
        auto categories = ModelMapper::makeList<CategoryModel>(kept->at("data"));
        kept.reset();
        rt::postToMain([weak, serial, categories = std::move(categories)]() mutable {
            auto guide = weak.lock();
            // Checked again on the main queue: a newer request may have started while this parse
            // ran.
            if (!guide || serial != guide->channelListSerial_)
                return;
            guide->loadFilterView(std::move(categories));
        });
    });
}

void LiveAllViewController::channelListFailed(uint64_t serial, const OrvRequestError& error) {
    // A cancelled request leaves the page as it is.
    if (serial != channelListSerial_ || error.cancelled())
        return;
    hideProgressHud();
    dataStatusView_->setState(1);
}

void LiveAllViewController::loadFilterView(std::vector<CategoryModel> categories) {
    auto me = self();
    auto page = view();
    // The first channel of the first category becomes the chosen one; with no channels, the bar's
    // first title is kAllChannels.
    if (!categories.empty() && !categories.front().channel_list.empty())
        selectedChannel_ = categories.front().channel_list.front();

    // A rebuild (after a retry) puts new parts in the place of the old ones. Its day picker starts at today
    // again, so the guide goes back to today too: the bar, the picker and the list then agree.
    if (segmentedControl_) {
        segmentedControl_->removeFromSuperview();
        epgDayTime_ = Utils::currentTime();
    }
    if (channelAllView_)
        channelAllView_->removeFromSuperview();
    if (epgTimeView_)
        epgTimeView_->removeFromSuperview();

    double w = screenWidth();
    auto bar = makeFilterBar(w, selectedChannel_ ? selectedChannel_->channel_name : std::string(kAllChannels));
    bar->addTarget(me,
                   rt::weakCallback(me,
                                    [](auto guide, ui::Control& c) {
                                        guide->segmentedControlChangedValue(static_cast<QuinSegmentedControl&>(c));
                                    }),
                   ui::ValueChanged);
    segmentedControl_ = bar;
    page->addSubview(bar);
    bar->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(page);
        make.height().equalTo(w / 10);
    });
    // The table and both pickers fill the page below the bar, with a gap of kBarGap. The pickers,
    // added later, lie over the table. With a width of 375, the bar is 37.5 high.
    auto belowBar = [&](const std::shared_ptr<ui::View>& v) {
        v->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(bar, ui::LayoutAttribute::Bottom).offset(kBarGap);
            make.left().right().bottom().equalTo(page);
        });
    };
    belowBar(tableView_);

    channelAllView_ = ChannelAllView::create();
    page->addSubview(channelAllView_);
    belowBar(channelAllView_);
    channelAllView_->setCategoryData(std::move(categories));
    channelAllView_->setChannelBlcok(
        rt::weakCallback(me, [](auto guide, std::optional<ChannelModel> channel) { guide->didPickChannel(channel); }));

    epgTimeView_ = EpgTimeView::create();
    page->addSubview(epgTimeView_);
    belowBar(epgTimeView_);
    epgTimeView_->setEpgBlcok(rt::weakCallback(me, [](auto guide, double day) { guide->didPickDay(day); }));

    // The first guide page for the chosen channel and today; its end hides the progress notice
    // shown by getChannelList.
    getBillData(false);
}

void LiveAllViewController::segmentedControlChangedValue(QuinSegmentedControl& control) {
    switch (control.selectedSegmentIndex()) {
    case kChannelSegment:
        epgTimeView_->setAlpha(0);
        channelAllView_->attach();
        break;
    case kDaySegment:
        channelAllView_->setAlpha(0);
        epgTimeView_->attach();
        break;
    // The bar was deselected, so both pickers close.
    default:
        channelAllView_->disappear(nullptr);
        epgTimeView_->disappear(nullptr);
        break;
    }
}

void LiveAllViewController::didPickChannel(const std::optional<ChannelModel>& channel) {
    // 0 stands for no chosen channel. Picking the current channel, or none, only clears the bar's
    // selection.
    int64_t current = selectedChannel_ ? selectedChannel_->channel_id : 0;
    if (channel && channel->channel_id != current) {
        selectedChannel_ = channel;
        reloadFirstPage();
        segmentedControl_->setSegmentTitle(channel->channel_name, kChannelSegment);
    }
    segmentedControl_->setSelectedSegmentIndex(-1);
}

void LiveAllViewController::didPickDay(double day) {
    // A zero day, or the day already shown, reloads nothing.
    if (day > 0 && day != epgDayTime_) {
        epgDayTime_ = day;
        reloadFirstPage();
        segmentedControl_->setSegmentTitle(dayTitle(day, Utils::currentTime()), kDaySegment);
    }
    segmentedControl_->setSelectedSegmentIndex(-1);
}

void LiveAllViewController::reloadFirstPage() {
    // Whatever is on its way now belongs to the old channel or day, and so do the rows until the new page comes.
    feed_->choiceChanged();
    // beginRefreshing on a header that is already refreshing would start no new load, so the load
    // is asked for here directly.
    if (header_->isRefreshing()) {
        dataStatusView_->setState(0);
        getBillData(false);
    } else {
        header_->beginRefreshing();
    }
}

// Guide entries.

void LiveAllViewController::makeFeed() {
    std::weak_ptr<LiveAllViewController> weak = self();
    Feed::Client client;
    client.command = "epg_list";
    // Read when each request is built, so a load-more always asks with the channel and day shown
    // at that moment. A controller already gone asks for channel 0 and the day key of 0.
    client.params = [weak](const ListPager::Request& request) {
        auto guide = weak.lock();
        const auto* channel = guide && guide->selectedChannel_ ? &*guide->selectedChannel_ : nullptr;
        return rt::Json{{"channel_id", channel ? channel->channel_id : 0},
                        {"page", request.page},
                        {"perPageSize", ListPager::kPageSize},
                        {"date", dayKey(guide ? guide->epgDayTime_ : 0)}};
    };
    // A first page counts by its "data" alone; a load-more the server turned down adds nothing and must not take
    // the footer away, so the rest of the day stays one scroll away.
    client.refused = [](const rt::Json& reply, const ListPager::Request& request) {
        const rt::Json* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
        // Only a load-more is refused. A nonzero reply code, or a "data" that is missing or not an
        // object, counts as refused; a first page with the same reply is still shown.
        return request.more && (ModelMapper::shownReplyCode(reply) != 0 || !data || !data->is_object());
    };
    client.parse = &GuidePage::read;
    // The feed calls this after each request ends, whether it was shown, refused or failed.
    client.ended = rt::weakCallback(this, [](auto guide) { guide->endRefreshing(); });
    client.show = rt::weakCallback(this, [](auto guide, GuidePage page, const ListPager::Request& request) {
        guide->applyPage(request, std::move(page));
    });
    client.gaveBack = rt::weakCallback(
        this, [](auto guide, const ListPager::Request&, bool, bool emptied) { guide->pageGivenBack(emptied); });
    feed_ = Feed::create(std::move(client));
}

// 1 until the feed exists.
int64_t LiveAllViewController::pageIndex() const {
    return feed_ ? feed_->pager().pageIndex() : 1;
}

void LiveAllViewController::getBillData(bool more) {
    feed_->load(more);
}

// Whichever of the header and footer is spinning stops, along with the progress notice.
void LiveAllViewController::endRefreshing() {
    hideProgressHud();
    if (header_->isRefreshing())
        header_->endRefreshing();
    if (footer_->isRefreshing())
        footer_->endRefreshing();
}

void LiveAllViewController::applyPage(const ListPager::Request& request, GuidePage page) {
    // A load-more appends its entries, and a first page replaces every row.
    if (request.more) {
        for (auto& entry : page.entries)
            channels_.push_back(std::move(entry));
    } else {
        channels_ = std::move(page.entries);
        // A first page arrived, so a later retry fetches the channel list again, not the first
        // page.
        retryFirstPage_ = false;
    }
    // State 2 marks a channel and day with no entries; this status view lets a pull through to the
    // list.
    if (channels_.empty())
        dataStatusView_->setState(2);
    // The footer hides once the pager's rule finds that every page of the total is shown.
    footer_->setHidden(feed_->pager().isLoadMoreFooterHidden(page.total));
    tableView_->reloadData();
}

void LiveAllViewController::pageGivenBack(bool emptied) {
    if (emptied) {
        // Another channel or day whose first page failed: the old one's rows go rather than stand under its title.
        channels_.clear();
        footer_->setHidden(true);
        tableView_->reloadData();
        retryFirstPage_ = true;
    }
    // With rows still shown, for example after a failed load-more, the list stays and no status is
    // set; an empty list shows the retry.
    if (channels_.empty())
        dataStatusView_->setState(1);
}

// Rows.

int LiveAllViewController::numberOfRowsInSection(ui::TableView&, int) {
    // The table has one section, with one row per guide entry.
    return int(channels_.size());
}

std::shared_ptr<ui::TableViewCell> LiveAllViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
    auto cell =
        std::dynamic_pointer_cast<PlayBillTableViewCell>(table.dequeueReusableCell(PlayBillTableViewCell::kIdentifier));
    if (!cell) {
        cell = PlayBillTableViewCell::create(ui::TableViewCellStyle::Default, PlayBillTableViewCell::kIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // A row outside the entries leaves the dequeued cell as it was.
    if (const std::shared_ptr<EPGModel>* entry = objectAtIndexSafe(channels_, path.row))
        cell->billView()->setEpgData(**entry);
    return cell;
}

double LiveAllViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // With a width of 320, each row is 58 high.
    return screenWidth() / 5.517241379310345;
}

void LiveAllViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Zero insets and margins make each separator span the full row.
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

void LiveAllViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // A row that is no longer in the entries, for example after a reload, is ignored.
    const std::shared_ptr<EPGModel>* found = objectAtIndexSafe(channels_, path.row);
    if (!found)
        return;
    const EPGModel& entry = **found;
    // The opener gets the entry with its channel, id and times, plus showState, so the row shows
    // whatever reservation state results.
    ProgrammeOpener::tapListed(self(), *found,
                               {entry.channel_id, entry.epg_id, entry.epg_playtime, entry.epg_endtime, 1},
                               &LiveAllViewController::showState);
}

void LiveAllViewController::showState(const std::shared_ptr<EPGModel>& entry, int64_t state) {
    // The row is found by the entry's pointer, not by its ids, so an entry replaced by a reload no
    // longer matches.
    for (size_t row = 0; row < channels_.size(); ++row) {
        if (channels_[row] != entry)
            continue;
        // Only a row that has a cell right now is restyled; the others show their state when a
        // cell is set up for them.
        if (auto cell =
                std::dynamic_pointer_cast<PlayBillTableViewCell>(tableView_->cellForRowAtIndexPath({0, int(row)})))
            cell->billView()->setReserveStatus(state);
        return;
    }
}
