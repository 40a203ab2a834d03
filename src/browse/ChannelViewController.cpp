/*
 * Drives the channels tab: two collection views share this controller as data source and delegate,
 * and each callback tells them apart by comparing the view's address with categoryView_. At load,
 * the cached category and channel replies are shown first, and then a category request runs. A
 * server category reply is parsed on a background queue and applied on the main thread, after
 * which the selected chip's first channel page is requested through a paged feed. The feed builds
 * its parameters from categoryIndex_, caches only first pages of chip 0, and returns pages through
 * show or gaveBack, which update channels_, the footer and the status view. Chip taps and retries
 * go back through getChannelList or getCategory.
 */
#include "browse/ChannelViewController.h"

#include "browse/ChannelCategoryCell.h"
#include "browse/ChannelChipLayout.h"
#include "browse/ChannelItemCell.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/Screen.h"
#include "player/PlayViewController.h"

namespace {

// Returns a function-local static null Json when the value is not an object or lacks the key.
// Callers can therefore chain lookups such as member(member(reply, "data"), "channel_list")
// without checks and never get a dangling reference.
const rt::Json& member(const rt::Json& object, const char* key) {
    static const rt::Json none;
    if (!object.is_object())
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Serves as the gate for caching and parsing: a missing, non-array or empty list counts as no
// data.
bool isNonEmptyList(const rt::Json& value) {
    return value.is_array() && !value.empty();
}

} // namespace

std::shared_ptr<ChannelViewController> ChannelViewController::create() {
    return std::make_shared<ChannelViewController>();
}

// Needs the screen to be owned by a shared_ptr already, as create makes it; otherwise
// shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<ChannelViewController> ChannelViewController::self() {
    return std::static_pointer_cast<ChannelViewController>(shared_from_this());
}

void ChannelViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);

    auto root = view();
    auto chips = categoryView();
    root->addSubview(chips);
    chips->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(root);
        // The chip block starts at kInitialHeight, the same height showNoCategories returns it to,
        // and grows once categories are applied.
        make.height().equalTo(ChannelChipLayout::kInitialHeight);
    });
    auto grid = channelView();
    root->addSubview(grid);
    grid->makeConstraints([&](ui::ConstraintMaker& make) {
        // Leaves a 1-point gap between the chips and the grid.
        make.top().equalTo(chips, ui::LayoutAttribute::Bottom).offset(1);
        make.left().right().bottom().equalTo(root);
    });
    dataStatusView_ = PelDataStatusView::createOver(root, grid);
    // The grid has no pull-to-refresh, so "no data" offers the retry too.
    dataStatusView_->setNoDataTouch(PelDataStatusView::NoDataTouch::Retry);
    categorys_.clear();
    channels_.clear();
    // The footer asks the feed for the page after the last one shown; it stays hidden until
    // applyChannelList finds that more pages remain.
    footer_ = ui::RefreshComponent::create<ui::RefreshAutoFooter>(
        rt::weakCallback(self(), [](auto screen) { screen->getChannelList(true, false); }));
    footer_->setHidden(true);
    grid->setRefreshFooter(footer_);
    // The feed has to exist before the channel cache is read below, because resolveChannelList
    // hands the cached reply to it.
    makeFeed();

    // Cached chips are applied with isLocal true, so they request no channels; the cached channel
    // page fills the grid in the meantime.
    if (auto cached = Utils::getLocalFileCache(kCategoryCache); cached && cached->is_object())
        resolveCategoryData(std::make_shared<const rt::Json>(std::move(*cached)), true);
    if (auto cached = Utils::getLocalFileCache(kChannelCache); cached && cached->is_object())
        resolveChannelList(std::move(*cached));

    // The progress notice covers the category request; on success, that request goes on to request
    // the first channel page.
    showProgressHud();
    getCategory();

    dataStatusView_->setRetryBlcok(rt::weakCallback(self(), [](auto screen) { screen->loadAgain(); }));
}

void ChannelViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (dataStatusView_)
        dataStatusView_->retryIfNoData();
}

// When chips are already present, only the channels are reloaded, as a fresh first page; otherwise
// the category request runs, and its success requests channels in turn.
void ChannelViewController::loadAgain() {
    dataStatusView_->setState(0);
    showProgressHud();
    if (!categorys_.empty())
        getChannelList(true, false);
    else
        getCategory();
}

// Created on the first call. The chip view does not scroll: its height is set from areaHeight so
// that all chips fit.
const std::shared_ptr<ui::CollectionView>& ChannelViewController::categoryView() {
    if (!categoryView_) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::ScrollDirection::Vertical;
        categoryView_ = std::make_shared<ui::CollectionView>(ui::Rect(), layout);
        categoryView_->setBackgroundColor(ui::Color::white());
        categoryView_->setScrollEnabled(false);
        categoryView_->registerCell<ChannelCategoryCell>(kCategoryCellId);
        categoryView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self()));
        categoryView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self()));
    }
    return categoryView_;
}

const std::shared_ptr<ui::CollectionView>& ChannelViewController::channelView() {
    if (!channelView_) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::ScrollDirection::Vertical;
        channelView_ = std::make_shared<ui::CollectionView>(ui::Rect(), layout);
        channelView_->setBackgroundColor(ui::Color::white());
        // Always bouncing lets a grid shorter than the screen still be dragged.
        channelView_->setAlwaysBounceVertical(true);
        channelView_->setShowsVerticalScrollIndicator(false);
        channelView_->setShowsHorizontalScrollIndicator(false);
        channelView_->registerCell<ChannelItemCell>(kChannelCellId);
        channelView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self()));
        channelView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self()));
    }
    return channelView_;
}

// A reply code other than 0 ends the progress notice, and sets state 2 only when no chips are
// shown. A reply with a non-empty data list is written to the category cache before parsing, and
// parsing then requests channels because isLocal is false.
void ChannelViewController::getCategory() {
    auto me = self();
    OrvRequestService::requestWithCommand(
        "channel_category", rt::Json{{"cat_id", 0}},
        rt::weakCallback(me,
                         [](auto screen, const rt::Json& reply) {
                             if (ModelMapper::shownReplyCode(reply) != 0) {
                                 screen->hideProgressHud();
                                 if (screen->categorys_.empty())
                                     screen->dataStatusView_->setState(2);
                                 return;
                             }
                             if (isNonEmptyList(member(reply, "data")))
                                 Utils::setLocalFileCache(reply, kCategoryCache);
                             screen->resolveCategoryData(OrvRequestService::keep(reply), false);
                         }),
        rt::weakCallback(me, [](auto screen, const OrvRequestError& error) { screen->categoryFailed(error); }));
}

// A cancelled request changes nothing. Otherwise existing chips stay and only a failure notice
// appears, while a screen without chips shows state 1.
void ChannelViewController::categoryFailed(const OrvRequestError& error) {
    if (error.cancelled())
        return;
    hideProgressHud();
    if (!categorys_.empty())
        showTextHudString(kNetworkFailed);
    else
        dataStatusView_->setState(1);
}

// With 15 categories, resize cuts the list to 12; since chipCount never exceeds the size, resize
// only ever shrinks. A missing or empty data list gives no chips.
std::vector<std::shared_ptr<CategoryModel>> ChannelViewController::parseCategoryData(const rt::Json& reply) const {
    std::vector<std::shared_ptr<CategoryModel>> parsed;
    const rt::Json& data = member(reply, "data");
    if (isNonEmptyList(data)) {
        parsed = ModelMapper::makeSharedList<CategoryModel>(data);
        parsed.resize(ChannelChipLayout::chipCount(parsed.size()));
    }
    return parsed;
}

void ChannelViewController::resolveCategoryData(std::shared_ptr<const rt::Json> reply, bool isLocal) {
    // Example: the cached parse takes serial 1 and the server parse takes serial 2. If serial 2 is
    // applied first, categoryAppliedSerial_ becomes 2 and the later result of serial 1 is dropped
    // because 1 < 2.
    const uint64_t serial = ++categoryParseSerial_;
    // The screen travels with the parse and back, so its last reference is always let go on the main thread.
    rt::postToGlobal([me = self(), reply = std::move(reply), isLocal, serial]() mutable {
        auto parsed = me->parseCategoryData(*reply);
        // The reply is released on the worker as soon as it has been read, rather than kept alive
        // through the main-thread step.
        reply.reset();
        rt::postToMain([screen = std::move(me), parsed = std::move(parsed), isLocal, serial]() mutable {
            // A slow parse of the cached chips that ends after the server's were shown is dropped.
            if (serial < screen->categoryAppliedSerial_)
                return;
            screen->categoryAppliedSerial_ = serial;
            screen->categorys_ = std::move(parsed);
            if (screen->categorys_.empty()) {
                screen->showNoCategories();
                return;
            }
            // Twelve chips give three rows, so the block becomes 3 × 43 + 13 = 142 points high.
            double height = ChannelChipLayout::areaHeight(screen->categorys_.size());
            screen->categoryView_->updateConstraints([&](ui::ConstraintMaker& make) { make.height().equalTo(height); });
            screen->categoryView_->reloadData();
            // The highlight follows the chip whose channels are asked for; a chip chosen among cached chips
            // before the server's arrived stays chosen when it still exists.
            if (!objectAtIndexSafe(screen->categorys_, screen->categoryIndex_))
                screen->categoryIndex_ = 0;
            screen->categoryView_->selectItemAtIndexPath(ui::IndexPath::forItem(int(screen->categoryIndex_), 0), false,
                                                         ui::CollectionScrollPosition::None);
            // Only server chips request channels; cached chips rely on the cached channel page
            // that was already shown.
            if (!isLocal)
                screen->getChannelList(false, false);
        });
    });
}

void ChannelViewController::showNoCategories() {
    // An empty list replaces the cached chips and their grid: no channel is left under "no data", and a
    // channel page still on its way belongs to chips that are gone.
    feed_->clear();
    channels_.clear();
    // The load-more on its way is dropped with the grid, so its spinner must not wait for it.
    endFooterRefreshing();
    if (footer_)
        footer_->setHidden(true);
    categoryView_->updateConstraints(
        [](ui::ConstraintMaker& make) { make.height().equalTo(ChannelChipLayout::kInitialHeight); });
    categoryView_->reloadData();
    channelView_->reloadData();
    // No channel request follows this path, so nothing else would end the progress notice.
    hideProgressHud();
    dataStatusView_->setState(2);
}

// Wires up the paged feed. params reads the chip at request time, accepted decides what is cached,
// and parse turns a reply into a ChannelPage. ended clears the progress notice and the footer
// spinner, show applies a page, and gaveBack handles refused, failed or emptied loads.
void ChannelViewController::makeFeed() {
    std::weak_ptr<ChannelViewController> weak = self();
    Feed::Client client;
    client.command = "channel_list";
    client.params = [weak](const ListPager::Request& request) {
        auto screen = weak.lock();
        // Recorded for first pages only, so that accepted can tell whether the page being cached
        // was requested for chip 0; a load-more leaves it unchanged.
        if (screen && !request.more)
            screen->firstPageCategory_ = screen->categoryIndex_;
        // An index past the chip list, or a screen that no longer exists, sends cat_id 0.
        auto* category = screen ? objectAtIndexSafe(screen->categorys_, screen->categoryIndex_) : nullptr;
        return rt::Json{{"cat_id", category ? (*category)->cat_id : 0},
                        {"page", request.page},
                        {"perPageSize", ListPager::kPageSize}};
    };
    client.accepted = [weak](const rt::Json& reply, const ListPager::Request& request) {
        // Only the first category's first page is kept; a current first page is of the chip asked for last.
        auto screen = weak.lock();
        if (screen && !request.more && screen->firstPageCategory_ == 0 &&
            isNonEmptyList(member(member(reply, "data"), "channel_list")))
            Utils::setLocalFileCache(reply, kChannelCache);
    };
    // A reply without a non-empty channel_list still gives a page with no channels. total stays 0
    // unless convert writes it from total_count.
    client.parse = [](const rt::Json& reply) {
        ChannelPage page;
        const rt::Json& data = member(reply, "data");
        const rt::Json& list = member(data, "channel_list");
        if (data.is_object() && isNonEmptyList(list))
            page.channels = ModelMapper::makeSharedList<ChannelModel>(list);
        ModelMapper::convert(member(data, "total_count"), page.total);
        return page;
    };
    client.ended = rt::weakCallback(this, [](auto screen) {
        screen->hideProgressHud();
        screen->endFooterRefreshing();
    });
    client.show = rt::weakCallback(this, [](auto screen, ChannelPage page, const ListPager::Request& request) {
        screen->applyChannelList(std::move(page), request);
    });
    client.gaveBack = rt::weakCallback(this, [](auto screen, const ListPager::Request&, bool refused, bool emptied) {
        if (emptied) {
            // Another chip whose first page came to nothing: the old chip's channels go, and so does the footer
            // that would extend them; the retry asks for the new chip's first page.
            screen->channels_.clear();
            // Hidden here because a footer left showing would load more pages of a chip whose
            // channels are gone.
            screen->footer_->setHidden(true);
            screen->channelView_->reloadData();
            screen->dataStatusView_->setState(1);
            return;
        }
        // A refused page says nothing over the grid; a failed one says so as a notice when there is a grid.
        if (screen->channels_.empty())
            screen->dataStatusView_->setState(1);
        else if (!refused)
            screen->showTextHudString(kNetworkFailed);
    });
    feed_ = Feed::create(std::move(client));
}

int64_t ChannelViewController::pageIndex() const {
    // Before the feed exists, the page index reads as 1.
    return feed_ ? feed_->pager().pageIndex() : 1;
}

// getChannelList(true, false) on an empty grid loads page 1, just like getChannelList(false,
// false); isCache is ignored.
void ChannelViewController::getChannelList(bool more, bool isCache) {
    (void)isCache;
    // An empty grid has no next page: more of it is its first page again.
    feed_->load(more && !channels_.empty());
}

void ChannelViewController::endFooterRefreshing() {
    if (footer_ && footer_->isRefreshing())
        footer_->endRefreshing();
}

void ChannelViewController::resolveChannelList(rt::Json reply) {
    feed_->showCached(std::move(reply));
}

// A first page replaces channels_, and a later page is appended to it. The status view shows state
// 2 when the list ends up empty and 0 otherwise, and the pager decides from the server's total
// whether the footer hides.
void ChannelViewController::applyChannelList(ChannelPage page, const ListPager::Request& request) {
    if (!request.more)
        channels_.clear();
    for (auto& channel : page.channels)
        channels_.push_back(std::move(channel));
    dataStatusView_->setState(channels_.empty() ? 2 : 0);
    footer_->setHidden(feed_->pager().isLoadMoreFooterHidden(page.total));
    channelView_->reloadData();
}

int ChannelViewController::numberOfItemsInSection(ui::CollectionView& view, int) {
    // Any view other than the chip view is answered as the grid.
    if (&view == categoryView_.get())
        return int(categorys_.size());
    return int(channels_.size());
}

std::shared_ptr<ui::CollectionViewCell> ChannelViewController::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                      const ui::IndexPath& ip) {
    if (&view == categoryView_.get()) {
        auto cell = std::static_pointer_cast<ChannelCategoryCell>(view.dequeueReusableCell(kCategoryCellId, ip));
        // An index past categorys_ gives a blank chip, and one past channels_ gives a default
        // ChannelModel, instead of an out-of-range read.
        auto* category = objectAtIndexSafe(categorys_, ip.item());
        cell->setTitle(category ? (*category)->cat_name : std::string());
        return cell;
    }
    auto cell = std::static_pointer_cast<ChannelItemCell>(view.dequeueReusableCell(kChannelCellId, ip));
    if (auto* channel = objectAtIndexSafe(channels_, ip.item()))
        cell->setChannelData(**channel);
    else
        cell->setChannelData(ChannelModel{});
    return cell;
}

std::optional<ui::Size> ChannelViewController::sizeForItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath&) {
    const double w = ui::Screen::bounds().width();
    if (&view == categoryView_.get())
        return ChannelChipLayout::chipSize(w);
    // At w = 320 a channel cell is 151.5 × 131: 2 × 151.5 + 5 of spacing + 6 + 6 of insets = 320,
    // so exactly two columns fit.
    return ui::Size{(w - 17) / 2, 131 * w / 320};
}

std::optional<ui::EdgeInsets> ChannelViewController::insetForSectionAtIndex(ui::CollectionView& view, int) {
    if (&view == categoryView_.get())
        return ui::EdgeInsets{9, 10, 9, 10};
    return ui::EdgeInsets{6, 6, 0, 6};
}

std::optional<double> ChannelViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView& view, int) {
    return &view == categoryView_.get() ? 3 : 1;
}

std::optional<double> ChannelViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& view, int) {
    return &view == categoryView_.get() ? 3 : 5;
}

// A tap on a different chip tells the feed the choice changed and hides the footer. Every tap,
// including one on the chip already chosen, scrolls the grid to the top and requests a first page
// for the tapped index.
void ChannelViewController::didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& ip) {
    if (&view == categoryView_.get()) {
        // The grid holds the old chip's channels until the new chip's first page comes, with no footer to extend
        // them. The chip already chosen is refreshed: its grid keeps the means of loading the rest, whatever the
        // refresh brings.
        if (ip.item() != categoryIndex_) {
            feed_->choiceChanged();
            if (footer_)
                footer_->setHidden(true);
        }
        categoryIndex_ = ip.item();
        dataStatusView_->setState(0);
        channelView_->setContentOffset({0, 0});
        showProgressHud();
        getChannelList(false, false);
        return;
    }
    // An index outside channels_ does nothing; otherwise the player is presented for the channel's
    // id without animation.
    auto* channel = objectAtIndexSafe(channels_, ip.item());
    if (!channel)
        return;
    presentViewController(PlayViewController::create((*channel)->channel_id, 0), false);
}
