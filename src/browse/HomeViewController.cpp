/*
 * Runs the home page. It fetches "index", parses the reply into HomeData off the main thread, and
 * feeds a collection view whose layout comes entirely from HomeLayout. On load a cached reply is
 * shown at once; without one, a progress display covers the first fetch. Each parse carries a
 * serial, so a parse that finishes late never replaces a newer one. Items are shared models, so a
 * reservation changed anywhere, or from a detail page opened here, updates both the model and,
 * through restyle, any cell on screen. The big live cell's preview may start only while the page
 * is on screen and showing server data.
 */
#include "browse/HomeViewController.h"

#include "browse/HomeBillCell.h"
#include "browse/HomeLivePlayCell.h"
#include "browse/HomeMoreBillCell.h"
#include "browse/HomeSportsCell.h"
#include "browse/LiveSortViewController.h"
#include "browse/MediaCell.h"
#include "browse/SortCollectionViewCell.h"
#include "core/db/ReservationChanges.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/ProgrammeOpener.h"
#include "core/ui/WixLoopView.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "nearby/NearbyViewController.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/WebImage.h"
#include "player/PlayViewController.h"

#include <algorithm>

namespace {

constexpr const char* kBannerCell = "BannerCell";
constexpr const char* kSortCell = "SortCell";
constexpr const char* kLivePlayCell = "LivePlayCell";
constexpr const char* kMediaCell = "MediaCell";
constexpr const char* kSportsCell = "SportsCell";
constexpr const char* kPlayBillCell = "PlayBillCell";
constexpr const char* kMoreCell = "MoreCell";
constexpr const char* kHeaderCell = "HeaderCell";

double screenWidth() {
    return ui::Screen::bounds().width();
}

// The root of the programme-lists tab's stack, when the shell holds the application's own screen there.
std::shared_ptr<LiveSortViewController> programmeListsRoot(const ui::TabBarController& tabs) {
    const auto& stacks = tabs.viewControllers();
    // The tab may be missing or may hold another kind of screen; any mismatch gives null, and the
    // caller then only switches tabs.
    if (stacks.size() <= HomeViewController::kProgrammeListsTab)
        return nullptr;
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(stacks[HomeViewController::kProgrammeListsTab]);
    if (!stack || stack->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<LiveSortViewController>(stack->viewControllers().front());
}

// Finds by identity, not by value: after a refresh the same programme is a new object and is not
// found.
template <class T> std::optional<size_t> indexOf(const std::vector<std::shared_ptr<T>>& list, const T* item) {
    auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
    if (it == list.end())
        return std::nullopt;
    return size_t(it - list.begin());
}

} // namespace

std::shared_ptr<HomeViewController> HomeViewController::create() {
    return std::make_shared<HomeViewController>();
}

std::shared_ptr<HomeViewController> HomeViewController::self() {
    // shared_from_this requires the controller to be owned by a shared pointer already, which
    // create() provides.
    return std::static_pointer_cast<HomeViewController>(shared_from_this());
}

void HomeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto mapItem = ui::BarButtonItem::withImage(ui::Image::named("map_icon"), ui::BarButtonItemStyle::Bordered);
    mapItem->tintColor = ui::Color::fromHex("#656565");
    mapItem->setAction(weak_from_this(), [this](ui::BarButtonItem&) { showNearbyVC(); });
    navigationItem().setRightBarButtonItem(mapItem);

    // Empty lists first, so every data source call made while the view is built sees no items
    // until a parse is applied.
    data_ = HomeData{};
    auto root = view();
    root->addSubview(collectionView());
    dataStatusView_ = PelDataStatusView::createOver(root);
    dataStatusView_->setNoDataTouch(PelDataStatusView::NoDataTouch::PassedToList);
    // State 0 is set whenever a load starts or a parse brings items; a failure sets 1, and an
    // empty result or an error code sets 2.
    dataStatusView_->setState(0);

    // Pulling down clears the status and fetches again; the callback holds the screen weakly.
    refreshHeader_ = ui::RefreshComponent::create<OrvHeaderRefresh>(rt::weakCallback(self(), [](auto screen) {
        screen->dataStatusView_->setState(0);
        screen->getHomeData();
    }));
    collectionView_->setRefreshHeader(refreshHeader_);

    // A cached dictionary is shown first and parsed as local, so no preview starts from it;
    // without one, the first fetch runs under the progress display.
    if (auto cached = Utils::getLocalFileCache(kCacheFile); cached && cached->is_object()) {
        resolveHomeData(std::make_shared<const rt::Json>(std::move(*cached)), true);
        refreshHeader_->beginRefreshing();
    } else {
        showProgressHud();
        getHomeData();
    }

    dataStatusView_->setRetryBlcok(rt::weakCallback(self(), [](auto screen) { screen->loadAgain(); }));
    // A programme reserved or cancelled anywhere shows its new state on its items here at once.
    ReservationChanges::observe<HomeViewController>(
        self(),
        [](HomeViewController& screen, const ReservationChanges::Change& change) { screen.followReservation(change); });
}

HomeViewController::~HomeViewController() {
    ReservationChanges::stopObserving(this);
}

void HomeViewController::followReservation(const ReservationChanges::Change& change) {
    // follow walks one list and asks the change for each item's new state. Where there is one, it
    // stores the state and restyles the cell at the item's index plus offset. start is a member
    // pointer because media and bill models name their start time differently.
    auto follow = [&](auto& items, int section, int offset, auto start) {
        for (size_t i = 0; i < items.size(); ++i) {
            auto& item = *items[i];
            if (auto state = change.stateFor(item.channel_id, item.*start, item.channel_state)) {
                item.channel_state = *state;
                restyle(ui::IndexPath::forItem(int(i) + offset, section), *state);
            }
        }
    };
    // When there is a top item it is row 0 of the live section, so index 0 of the list sits at row
    // 1.
    follow(data_.channelArray, HomeLayout::Live, data_.playBillModel ? 1 : 0, &MediaModel::pr_playtime);
    follow(data_.channelbillArray, HomeLayout::Reserve, 0, &BillModel::pg_playtime);
    follow(data_.billArray, HomeLayout::Programme, 0, &BillModel::pg_playtime);
}

void HomeViewController::loadAgain() {
    dataStatusView_->setState(0);
    showProgressHud();
    getHomeData();
}

void HomeViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    onScreen_ = true;
    if (dataStatusView_)
        dataStatusView_->retryIfNoData();
    // A server reply that came while the page was away may start its preview now; a preview that already ran
    // for this channel does not start again.
    if (!data_.playBillModel || !collectionView_)
        return;
    // The top live item is row 0 of the live section; any other kind of cell there is ignored.
    auto cell = std::dynamic_pointer_cast<HomeLivePlayCell>(
        collectionView_->cellForItemAtIndexPath(ui::IndexPath::forItem(0, HomeLayout::Live)));
    if (cell)
        cell->setMediaData(*data_.playBillModel, mayStartPreview());
}

void HomeViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    onScreen_ = false;
    // The preview is stopped here, when the page leaves the screen, because the cell does not stop
    // it on leaving its window.
    stopLivePreview();
}

bool HomeViewController::mayStartPreview() const {
    // A preview starts only while the page is visible and its lists came from the server, not from
    // the cache.
    return onScreen_ && !isLocalData_;
}

void HomeViewController::stopLivePreview() {
    // liveCell_ is weak, so a cell the collection view has already let go leaves nothing to stop.
    if (auto cell = liveCell_.lock())
        cell->removePlayView();
}

const std::shared_ptr<ui::CollectionView>& HomeViewController::collectionView() {
    // Built on first use, during viewDidLoad, because it takes the loaded root view's bounds.
    if (!collectionView_) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        // No line spacing, so rows within a section touch; the gaps come from HomeLayout's insets
        // and spacing.
        layout->minimumLineSpacing = 0;
        collectionView_ = std::make_shared<ui::CollectionView>(view()->bounds(), layout);
        collectionView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        collectionView_->setBackgroundColor(ui::Color::white());
        collectionView_->setAlwaysBounceVertical(true);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->setShowsHorizontalScrollIndicator(false);
        // Data source and delegate are held weakly, so the list does not keep the page alive.
        collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self()));
        collectionView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self()));
        collectionView_->registerCell<ui::CollectionViewCell>(kBannerCell);
        collectionView_->registerCell<SortCollectionViewCell>(kSortCell);
        collectionView_->registerCell<HomeLivePlayCell>(kLivePlayCell);
        collectionView_->registerCell<MediaCell>(kMediaCell);
        collectionView_->registerCell<HomeSportsCell>(kSportsCell);
        collectionView_->registerCell<HomeBillCell>(kPlayBillCell);
        collectionView_->registerCell<HomeMoreBillCell>(kMoreCell);
        collectionView_->registerSupplementaryView<ui::CollectionReusableView>(ui::CollectionView::kSectionHeader,
                                                                               kHeaderCell);
    }
    return collectionView_;
}

void HomeViewController::showNearbyVC() {
    if (auto nav = navigationController())
        nav->pushViewController(NearbyViewController::create(), true);
}

void HomeViewController::getHomeData() {
    auto me = self();
    // The reply and the failure both come through weak callbacks, so a page already gone receives
    // neither.
    OrvRequestService::requestWithCommand(
        "index", nullptr, rt::weakCallback(me, [](auto screen, const rt::Json& reply) { screen->homeReply(reply); }),
        rt::weakCallback(me, [](auto screen, const OrvRequestError& error) { screen->homeFailed(error); }));
}

void HomeViewController::endLoading() {
    hideProgressHud();
    // The pull-down is ended only if one is running, since a load may have started under the
    // progress display instead.
    if (refreshHeader_ && refreshHeader_->isRefreshing())
        refreshHeader_->endRefreshing();
}

void HomeViewController::homeReply(const rt::Json& reply) {
    // A non-zero code keeps the lists already shown; the no-data state is set only when there are
    // none.
    if (ModelMapper::shownReplyCode(reply) != 0) {
        if (HomeLayout::holdsNoItem(data_.content()))
            dataStatusView_->setState(2);
    } else {
        auto data = reply.find("data");
        // Only a reply whose "data" is a dictionary replaces the cache, so a reply that parses to
        // nothing does not overwrite a good cached copy.
        if (data != reply.end() && data->is_object())
            Utils::setLocalFileCache(reply, kCacheFile);
        // The cached lists stay shown, and count as cached, until this parse is applied.
        resolveHomeData(OrvRequestService::keep(reply), false);
    }
    endLoading();
}

void HomeViewController::homeFailed(const OrvRequestError& error) {
    // A cancelled request changes nothing, not even the pull-down or the progress display.
    if (error.cancelled())
        return;
    endLoading();
    // A failure over lists already shown stays silent; state 1 is set only on an empty page.
    if (HomeLayout::holdsNoItem(data_.content()))
        dataStatusView_->setState(1);
}

void HomeViewController::resolveHomeData(std::shared_ptr<const rt::Json> reply, bool isLocal) {
    // Serials grow by one with each call: if the cache parse gets 1 and the server parse 2,
    // applying 2 sets appliedSerial_ to 2, and a 1 that finishes later is dropped.
    const uint64_t serial = ++parseSerial_;
    // The screen travels with the parse and back, so its last reference is always let go on the main thread; the
    // reply goes along shared, and is let go with the parse.
    rt::postToGlobal([me = self(), reply = std::move(reply), isLocal, serial]() mutable {
        HomeData parsed = me->parseHomeData(*reply);
        reply.reset();
        rt::postToMain([me = std::move(me), parsed = std::move(parsed), isLocal, serial]() mutable {
            me->applyHomeData(std::move(parsed), isLocal, serial);
        });
    });
}

void HomeViewController::applyHomeData(HomeData parsed, bool isLocal, uint64_t serial) {
    // A slow parse of the cached copy that ends after the server's reply was shown is dropped.
    if (serial < appliedSerial_)
        return;
    appliedSerial_ = serial;
    data_ = std::move(parsed);
    isLocalData_ = isLocal;
    // Without a top item there is no big cell to show, so its preview is stopped explicitly.
    if (!data_.playBillModel)
        stopLivePreview();
    // The carousel is made or reloaded before reloadData, so the banner cell finds it when it is
    // filled.
    loadBannerView();
    dataStatusView_->setState(HomeLayout::holdsNoItem(data_.content()) ? 2 : 0);
    collectionView_->reloadData();
}

void HomeViewController::loadBannerView() {
    // With no banners an existing carousel is left as it is; the banner section then has no item
    // to show it in.
    if (data_.banners.empty())
        return;
    if (bannerView_) {
        bannerView_->reloadData();
        return;
    }
    const double w = screenWidth();
    // The same height as HomeLayout's banner item, so the carousel fills its cell.
    bannerView_ = WixLoopView::create(ui::Rect(0, 0, w, w / 2.2535211), std::weak_ptr<WixLoopViewDelegate>(self()));
    bannerView_->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
    bannerView_->setDefaultView(std::make_shared<ui::ImageView>(ui::Image::named("placeholderImage")));
    // The tag lets the banner cell tell whether it already holds the carousel.
    bannerView_->setTag(kBannerTag);
}

int HomeViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return HomeLayout::numberOfSections(data_.content());
}

int HomeViewController::numberOfItemsInSection(ui::CollectionView&, int section) {
    return HomeLayout::numberOfItems(data_.content(), section);
}

std::shared_ptr<ui::CollectionViewCell> HomeViewController::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                   const ui::IndexPath& ip) {
    const int row = ip.item();
    switch (ip.section) {
    case HomeLayout::Banner: {
        auto cell = view.dequeueReusableCell(kBannerCell, ip);
        // The carousel is added only when this cell's content does not already hold a view with
        // kBannerTag.
        if (bannerView_ && !cell->contentView()->viewWithTag(kBannerTag))
            cell->contentView()->addSubview(bannerView_);
        return cell;
    }
    case HomeLayout::Sort: {
        auto cell = std::static_pointer_cast<SortCollectionViewCell>(view.dequeueReusableCell(kSortCell, ip));
        // A row beyond the list is returned unfilled.
        if (auto* sort = objectAtIndexSafe(data_.sortArray, row))
            cell->setCategoryData(**sort);
        return cell;
    }
    case HomeLayout::Live: {
        if (data_.playBillModel && row == 0) {
            auto cell = std::static_pointer_cast<HomeLivePlayCell>(view.dequeueReusableCell(kLivePlayCell, ip));
            // Kept weakly, so stopLivePreview can reach this cell later.
            liveCell_ = cell;
            cell->setMediaData(*data_.playBillModel, mayStartPreview());
            return cell;
        }
        auto cell = std::static_pointer_cast<MediaCell>(view.dequeueReusableCell(kMediaCell, ip));
        // Row r shows channelArray[r - 1] when there is a top item, and channelArray[r] otherwise.
        if (auto* item = objectAtIndexSafe(data_.channelArray, data_.playBillModel ? row - 1 : row))
            cell->setMediaData(**item);
        return cell;
    }
    case HomeLayout::Reserve: {
        auto cell = std::static_pointer_cast<MediaCell>(view.dequeueReusableCell(kMediaCell, ip));
        if (auto* bill = objectAtIndexSafe(data_.channelbillArray, row))
            cell->setBillData(**bill);
        return cell;
    }
    case HomeLayout::Programme:
        return programmeCell(view, ip);
    default: {
        auto cell = std::static_pointer_cast<HomeMoreBillCell>(view.dequeueReusableCell(kMoreCell, ip));
        // Set on every fill; the cell connects its button only on the first.
        cell->setDidMoreBlock(rt::weakCallback(self(), [](auto screen) {
            if (auto tabs = screen->tabBarController())
                tabs->setSelectedIndex(kProgrammeListsTab);
        }));
        return cell;
    }
    }
}

std::shared_ptr<ui::CollectionReusableView>
HomeViewController::viewForSupplementaryElementOfKind(ui::CollectionView& view, const std::string& kind,
                                                      const ui::IndexPath& ip) {
    auto header = view.dequeueReusableSupplementaryView(kind, kHeaderCell, ip);
    if (!header)
        return nullptr;
    // Clipped, so a header with zero height shows nothing.
    header->setClipsToBounds(true);
    header->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    // A reused header forgets the caption of the section it stood over.
    const auto old = header->subviews();
    for (const auto& sub : old)
        sub->removeFromSuperview();
    std::string title = HomeLayout::headerTitle(ip.section);
    // A caption appears only in a live or reserve header with items; the same header over any
    // other section stays a plain strip.
    if (!title.empty() && HomeLayout::headerSize(data_.content(), ip.section, screenWidth()).height > 0) {
        const double u = screenWidth() / 320;
        // Starts 6 points down, below the grey strip.
        auto label = BaseLabel::create(ui::Rect(0, 6, this->view()->bounds().width(), 37 * u));
        label->setBackgroundColor(ui::Color::white());
        label->setFont(ui::Font::named("Helvetica", 14 * u));
        label->setText(title);
        header->addSubview(label);
    }
    return header;
}

std::optional<ui::Size> HomeViewController::sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) {
    return HomeLayout::itemSize(data_.content(), ip.section, ip.item(), screenWidth());
}

std::optional<ui::EdgeInsets> HomeViewController::insetForSectionAtIndex(ui::CollectionView&, int section) {
    return HomeLayout::inset(section);
}

std::optional<double> HomeViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, int section) {
    return HomeLayout::interitemSpacing(section);
}

std::optional<ui::Size> HomeViewController::referenceSizeForHeaderInSection(ui::CollectionView&, int section) {
    ui::Size size = HomeLayout::headerSize(data_.content(), section, screenWidth());
    // With a header, its width is the page view's width rather than the screen's.
    if (size.height > 0)
        size.width = view()->bounds().width();
    return size;
}

void HomeViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) {
    switch (ip.section) {
    case HomeLayout::Sort: {
        auto* sort = objectAtIndexSafe(data_.sortArray, ip.item());
        auto tabs = tabBarController();
        if (!sort || !tabs)
            return;
        // pc_type 1 leads to the channels tab, and 0 picks the category in the programme lists and
        // shows that tab; any other value does nothing.
        if ((*sort)->pc_type == 1) {
            tabs->setSelectedIndex(kChannelsTab);
        } else if ((*sort)->pc_type == 0) {
            // The tab is switched even when that tab's root screen is not found and no category
            // can be set.
            if (auto lists = programmeListsRoot(*tabs))
                lists->setSelectedId((*sort)->pc_id);
            tabs->setSelectedIndex(kProgrammeListsTab);
        }
        return;
    }
    case HomeLayout::Live:
        if (data_.playBillModel && ip.item() == 0) {
            // The top item opens the player directly, not through the programme opener.
            presentViewController(PlayViewController::create(data_.playBillModel->channel_id, 0), false);
            return;
        }
        openItem(ip);
        return;
    case HomeLayout::Reserve:
    case HomeLayout::Programme:
        openItem(ip);
        return;
    default:
        return; // banners go through the carousel, the "more" button through itself
    }
}

void HomeViewController::openItem(const ui::IndexPath& ip) {
    std::shared_ptr<MediaModel> media;
    std::shared_ptr<BillModel> bill;
    if (ip.section == HomeLayout::Live) {
        if (auto* item = objectAtIndexSafe(data_.channelArray, data_.playBillModel ? ip.item() - 1 : ip.item()))
            media = *item;
    } else if (auto* item = objectAtIndexSafe(
                   ip.section == HomeLayout::Reserve ? data_.channelbillArray : data_.billArray, ip.item())) {
        bill = *item;
    }
    // A tap on a row with no item, such as a row beyond a shortened list, does nothing.
    if (!media && !bill)
        return;
    // Media and bill models name their fields differently; the values are taken from whichever one
    // the row holds.
    const int64_t channelId = media ? media->channel_id : bill->channel_id;
    const int64_t pgId = media ? media->pg_id : bill->pg_id;
    const double start = media ? media->pr_playtime : bill->pg_playtime;
    const double end = media ? media->pr_endtime : bill->pg_endtime;

    const int section = ip.section;
    std::weak_ptr<HomeViewController> weak = self();
    // The first callback restyles the tapped row directly. The second updates the shared item and
    // looks up its current row, since the lists may be replaced while the detail page is open.
    ProgrammeOpener::tap(
        self(), {channelId, pgId, start, end, 2},
        [ip](HomeViewController& screen, int64_t state) { screen.restyle(ip, state); },
        [weak, bill, media, section](int64_t state) { reservationChanged(weak, bill, media, section, state); });
}

std::shared_ptr<ui::CollectionViewCell> HomeViewController::programmeCell(ui::CollectionView& view,
                                                                          const ui::IndexPath& ip) {
    auto* item = objectAtIndexSafe(data_.billArray, ip.item());
    // A missing item fills the row from a default BillModel rather than returning no cell.
    const BillModel empty;
    const BillModel& bill = item ? **item : empty;
    // pg_addtype 2 gets the match row, and every other value gets the programme row.
    if (bill.pg_addtype == 2) {
        auto cell = std::static_pointer_cast<HomeSportsCell>(view.dequeueReusableCell(kSportsCell, ip));
        cell->billView()->setBillData(bill);
        return cell;
    }
    auto cell = std::static_pointer_cast<HomeBillCell>(view.dequeueReusableCell(kPlayBillCell, ip));
    cell->billView()->setBillData(bill);
    return cell;
}

void HomeViewController::restyle(const ui::IndexPath& ip, int64_t state) {
    if (!collectionView_)
        return;
    // Only the three kinds of cell that show a state are restyled; a banner, shortcut or "more"
    // cell, or no cell at all, is left alone.
    auto cell = collectionView_->cellForItemAtIndexPath(ip);
    if (auto media = std::dynamic_pointer_cast<MediaCell>(cell))
        media->setMediaState(state);
    else if (auto row = std::dynamic_pointer_cast<HomeBillCell>(cell))
        row->billView()->setReserveStatus(state);
    else if (auto match = std::dynamic_pointer_cast<HomeSportsCell>(cell))
        match->billView()->setReserveStatus(state);
}

void HomeViewController::reservationChanged(const std::weak_ptr<HomeViewController>& weak,
                                            const std::shared_ptr<BillModel>& bill,
                                            const std::shared_ptr<MediaModel>& media, int section, int64_t state) {
    // The item itself takes the new state, and its cell only where the page still shows that item: the lists
    // may have been replaced by a refresh while the detail page was open.
    if (media)
        media->channel_state = state;
    // Set even when the screen is gone, because the caller's copy points to the same object.
    if (bill)
        bill->channel_state = state;
    auto screen = weak.lock();
    if (!screen)
        return;
    std::optional<size_t> index;
    int offset = 0;
    if (section == HomeLayout::Live) {
        // Looked up by identity: after a refresh replaced the list the item is not found, and
        // nothing is restyled.
        index = indexOf(screen->data_.channelArray, media.get());
        offset = screen->data_.playBillModel ? 1 : 0;
    } else if (section == HomeLayout::Reserve) {
        index = indexOf(screen->data_.channelbillArray, bill.get());
    } else {
        index = indexOf(screen->data_.billArray, bill.get());
    }
    if (index)
        screen->restyle(ui::IndexPath::forItem(int(*index) + offset, section), state);
}

int64_t HomeViewController::countOfImageForWixLoopView(WixLoopView&) {
    return int64_t(data_.banners.size());
}

std::shared_ptr<ui::View> HomeViewController::viewForWixLoopView(WixLoopView& loopView, int64_t index) {
    // An index beyond the list gets a bare image view.
    auto imageView = std::make_shared<ui::ImageView>(loopView.bounds());
    auto* banner = objectAtIndexSafe(data_.banners, index);
    if (!banner)
        return imageView;
    ui::WebImage::setImage(imageView, (*banner)->slide_picture, ui::Image::named("placeholderImage"));
    const ui::Rect b = loopView.bounds();
    auto shade = std::make_shared<ui::ImageView>(ui::Image::named("bottom_title_bk"));
    // A 35-point shade along the bottom, with the title's 30 points set inside it.
    shade->setFrame(ui::Rect(0, b.height() - 35, b.width(), 35));
    imageView->addSubview(shade);
    // The right end stays clear of the page dots.
    const double dots = 15.0 * double(data_.banners.size()) + 10;
    // With 4 banners, 70 points are kept clear on the right.
    auto title = BaseLabel::create(ui::Rect(8, b.height() - 30, b.width() - 8 - dots, 30));
    title->setTextColor(ui::Color::white());
    title->setFont(ui::Font::named("Helvetica", 12 * screenWidth() / 320));
    title->setText((*banner)->slide_title);
    imageView->addSubview(title);
    return imageView;
}

void HomeViewController::selectViewAtIndex(WixLoopView&, int64_t index) {
    auto* banner = objectAtIndexSafe(data_.banners, index);
    if (!banner)
        return;
    // Captured by value, so the claim reaches this banner even if data_ is replaced before the
    // callback runs.
    std::shared_ptr<BannerModel> tapped = *banner;
    // The claim marks the banner itself, wherever it stands in the list by then.
    showBannerView(tapped, [tapped](bool received) {
        if (received)
            tapped->received = true;
    });
}
